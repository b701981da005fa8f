// svg_drawing.cpp -- the SVG pieces of a drawn spectrum: curve, ppm axis, text
#include "svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace krv::svg {

// Builds the pieces of a drawn spectrum as SVG text: a curve squeezed into a fixed number of
// columns, and an axis whose ppm values fall from left to right. The axis takes its spacing from
// tick_step() and hands the same step to tick_label(), so that the labels carry just the decimals
// the spacing needs. Positions in both pieces go through coordinate(), which rounds them to one
// decimal.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are dropped, tabs and line ends included. The cast keeps UTF-8 bytes,
        // which are negative where char is signed.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

std::string coordinate(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// Rounds an eighth of the span up to 1, 2, 5 or 10 times a power of ten: a span of 10 gives 1.25,
// hence a step of 2. The span must be above 0 for the logarithm.
double tick_step(double span_ppm) {
  const double rough = span_ppm / 8;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

std::string tick_label(double ppm, double step) {
  // A step of 0.5 has logarithm -0.3, floored to -1: one decimal. The 1e-9 keeps a power of ten
  // whose logarithm rounds low from gaining another.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  char buffer[48];
  // Repeated addition can leave the zero tick at a tiny negative value, which would print as "-0".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(ppm) < step / 1e6 ? 0.0 : ppm);
  return buffer;
}

std::string spectrum_curve(std::span<const double> values, double left, double right, double zero_y, double scale,
                           std::string_view colour) {
  const int columns = static_cast<int>(right - left) * 2;
  std::string text = "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1\" points=\"";
  const std::size_t count = values.size();
  for (int c = 0; c < columns; ++c) {
    const std::size_t first = count * static_cast<std::size_t>(c) / static_cast<std::size_t>(columns);
    // With fewer values than columns a slice could be empty; it then takes one value, which
    // neighbouring columns repeat.
    const std::size_t last = std::max(first + 1, count * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(columns));
    // True only for an empty span, where there is no element to dereference.
    if (first >= count) break;
    const auto [low, high] = std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(first),
                                                 values.begin() + static_cast<std::ptrdiff_t>(std::min(last, count)));
    const double x = left + (right - left) * (c + 0.5) / columns;
    text += coordinate(x) + "," + coordinate(zero_y - *high * scale) + " ";
    // Drawing both extremes keeps a peak narrower than a column at its full height.
    if (*low != *high) text += coordinate(x) + "," + coordinate(zero_y - *low * scale) + " ";
  }
  text += "\"/>\n";
  return text;
}

std::string ppm_axis(double left, double right, double y, double high_ppm, double low_ppm) {
  std::string text = "<g stroke=\"black\" stroke-width=\"1\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">\n";
  text += "<line x1=\"" + coordinate(left) + "\" y1=\"" + coordinate(y) + "\" x2=\"" + coordinate(right) + "\" y2=\"" +
          coordinate(y) + "\"/>\n";
  const double step = tick_step(high_ppm - low_ppm);
  // Starts at the first multiple of step not below low_ppm: from 0.3 to 9.7 the ticks are 2, 4, 6
  // and 8. The slack saves a last tick that rounding pushed just past high_ppm.
  for (double tick = std::ceil(low_ppm / step) * step; tick <= high_ppm + step * 1e-9; tick += step) {
    const double x = left + (right - left) * (high_ppm - tick) / (high_ppm - low_ppm);
    text += "<line x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(y) + "\" x2=\"" + coordinate(x) + "\" y2=\"" +
            coordinate(y + 6) + "\"/>";
    text += "<text stroke=\"none\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y + 20) + "\">" + tick_label(tick, step) +
            "</text>\n";
  }
  text += "<text stroke=\"none\" x=\"" + coordinate((left + right) / 2) + "\" y=\"" + coordinate(y + 45) +
          "\">\u03b4 / ppm</text>\n";
  text += "</g>\n";
  return text;
}

}  // namespace krv::svg
