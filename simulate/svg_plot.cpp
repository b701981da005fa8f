// svg_plot.cpp -- the spectrum drawn as SVG: the curve, a ppm axis falling to the right with ticks
// and labels, the system's name and the spectrometer frequency
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "krvsim.h"
#include "shortest_digits.h"

namespace krv::simulate {

namespace {

// The drawing's size and the plot area within it, in SVG user units (pixels at 100 %).
constexpr double kWidth = 900;
constexpr double kHeight = 450;
constexpr double kLeft = 40;
constexpr double kRight = 860;
constexpr double kTop = 50;
constexpr double kBottom = 390;

/// Text for an XML element or attribute: &, <, > and " escaped, control characters left out.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

/// A coordinate to a tenth of a unit: enough for any screen, and short.
std::string coordinate(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

/// The tick spacing in ppm: 1, 2 or 5 times a power of ten, giving 4 to 10 ticks over the span.
double tick_step(double span_ppm) {
  const double rough = span_ppm / 8;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

/// A tick's label: the shift with as many decimals as the step needs.
std::string tick_label(double ppm, double step) {
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(ppm) < step / 1e6 ? 0.0 : ppm);
  return buffer;
}

}  // namespace

std::string svg_text(const std::string& title, double spectrometer_mhz, const FrequencyGrid& grid,
                     std::span<const double> spectrum) {
  const double high_ppm = grid.first_hz / spectrometer_mhz;
  const double low_ppm = grid.last_hz / spectrometer_mhz;
  double largest = 0;
  for (const double y : spectrum) largest = std::max(largest, y);
  const double scale = largest > 0 ? (kBottom - kTop) / largest : 0;

  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(kWidth) + "\" height=\"" +
          coordinate(kHeight) + "\" viewBox=\"0 0 " + coordinate(kWidth) + " " + coordinate(kHeight) + "\">\n";
  text += "<title>" + escaped(title) + "</title>\n";
  text += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  text += "<text x=\"" + coordinate(kLeft) + "\" y=\"30\" font-family=\"sans-serif\" font-size=\"16\">" +
          escaped(title) + "</text>\n";
  text += "<text x=\"" + coordinate(kRight) + "\" y=\"30\" font-family=\"sans-serif\" font-size=\"14\" "
          "text-anchor=\"end\">" + escaped(shortest_text(spectrometer_mhz)) + " MHz</text>\n";

  // The curve: for each column of the plot the highest and lowest point falling in it, so that
  // no peak narrower than a column is lost, whatever the number of points.
  const int columns = static_cast<int>(kRight - kLeft) * 2;
  text += "<polyline fill=\"none\" stroke=\"#1f4e9c\" stroke-width=\"1\" points=\"";
  const std::size_t count = spectrum.size();
  for (int c = 0; c < columns; ++c) {
    const std::size_t first = count * static_cast<std::size_t>(c) / static_cast<std::size_t>(columns);
    const std::size_t last = std::max(first + 1, count * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(columns));
    if (first >= count) break;
    const auto [low, high] = std::minmax_element(spectrum.begin() + static_cast<std::ptrdiff_t>(first),
                                                 spectrum.begin() + static_cast<std::ptrdiff_t>(std::min(last, count)));
    const double x = kLeft + (kRight - kLeft) * (c + 0.5) / columns;
    text += coordinate(x) + "," + coordinate(kBottom - *high * scale) + " ";
    if (*low != *high) text += coordinate(x) + "," + coordinate(kBottom - *low * scale) + " ";
  }
  text += "\"/>\n";

  // The ppm axis, high shifts on the left.
  text += "<g stroke=\"black\" stroke-width=\"1\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">\n";
  text += "<line x1=\"" + coordinate(kLeft) + "\" y1=\"" + coordinate(kBottom) + "\" x2=\"" + coordinate(kRight) +
          "\" y2=\"" + coordinate(kBottom) + "\"/>\n";
  const double step = tick_step(high_ppm - low_ppm);
  for (double tick = std::ceil(low_ppm / step) * step; tick <= high_ppm + step * 1e-9; tick += step) {
    const double x = kLeft + (kRight - kLeft) * (high_ppm - tick) / (high_ppm - low_ppm);
    text += "<line x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(kBottom) + "\" x2=\"" + coordinate(x) + "\" y2=\"" +
            coordinate(kBottom + 6) + "\"/>";
    text += "<text stroke=\"none\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(kBottom + 20) + "\">" +
            tick_label(tick, step) + "</text>\n";
  }
  text += "<text stroke=\"none\" x=\"" + coordinate((kLeft + kRight) / 2) + "\" y=\"" + coordinate(kBottom + 45) +
          "\">\u03b4 / ppm</text>\n";
  text += "</g>\n</svg>\n";
  return text;
}

}  // namespace krv::simulate
