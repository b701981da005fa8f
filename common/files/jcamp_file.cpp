// jcamp_file.cpp -- the JCAMP-DX spectrum as text
#include "jcamp_file.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "number_form.h"
#include "shortest_digits.h"

namespace krv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void append_label(std::string& text, std::string_view label, std::string_view value) {
  text += "##";
  text += label;
  text += '=';
  text += value;
  text += kLineEnd;
}

void append_label(std::string& text, std::string_view label, double value) {
  append_label(text, label, shortest_text(value));
}

// ---- the scale factors of the ordinates and abscissas ----------------------------------------

/// The largest ordinate becomes this integer: the ordinates keep about 9 significant digits, and
/// each takes at most 11 characters with its blank.
constexpr double kFullScale = 1e9;

/// The longest data line JCAMP-DX allows.
constexpr std::size_t kMaxDataLine = 80;

/// XFACTOR: the power of ten that resolves a millionth of the point spacing, or the largest
/// abscissa to 15 digits where that is coarser, so that every abscissa is an integer of at most
/// 16 digits in its units. Formed from its text, so that the label shows "1e-08" and the value
/// is the double nearest to it.
double abscissa_factor(const FrequencyGrid& grid) {
  const double largest = std::max(std::fabs(grid.first_hz), std::fabs(grid.last_hz));
  int exponent = static_cast<int>(std::floor(std::log10(grid.step_hz()))) - 6;
  if (largest > 0) exponent = std::max(exponent, static_cast<int>(std::ceil(std::log10(largest))) - 15);
  return *parse_number("1e" + std::to_string(exponent));
}

/// YFACTOR: the largest ordinate's size over kFullScale; 1 for a spectrum that is 0 throughout.
double ordinate_factor(std::span<const double> spectrum) {
  double largest = 0;
  for (const double y : spectrum) largest = std::max(largest, std::fabs(y));
  return largest > 0 ? largest / kFullScale : 1;
}

/// The ordinates in YFACTOR units, then X++(Y..Y) lines: the abscissa of the line's first point
/// in XFACTOR units, then as many ordinates, each after one blank, as fit in the line.
void append_data_lines(std::string& text, const FrequencyGrid& grid, std::span<const double> spectrum,
                       double x_factor, double y_factor) {
  std::string line;
  std::string ordinate;
  for (std::size_t j = 0; j < spectrum.size(); ++j) {
    ordinate.assign(1, ' ');
    append_integer(ordinate, std::llround(spectrum[j] / y_factor));
    if (!line.empty() && line.size() + ordinate.size() > kMaxDataLine) {
      text += line;
      text += kLineEnd;
      line.clear();
    }
    if (line.empty()) append_integer(line, std::llround(grid.at(static_cast<int>(j)) / x_factor));
    line += ordinate;
  }
  text += line;
  text += kLineEnd;
}

}  // namespace

namespace {

/// The labels that open both kinds of file, through the nucleus.
void append_head(std::string& text, const JcampHead& head, std::string_view data_type, std::string_view data_class) {
  append_label(text, "TITLE", head.title);
  append_label(text, "JCAMP-DX", "5.01");
  append_label(text, "DATA TYPE", data_type);
  append_label(text, "DATA CLASS", data_class);
  append_label(text, "ORIGIN", head.origin);
  // A required label; an empty one makes some readers warn.
  append_label(text, "OWNER", "PUBLIC DOMAIN");
  append_label(text, ".OBSERVE FREQUENCY", head.spectrometer_mhz);
  append_label(text, ".OBSERVE NUCLEUS", "^" + head.nucleus);
}

/// A value as the file holds it: its integer in `factor` units times the factor.
double as_held(double value, double factor) { return static_cast<double>(std::llround(value / factor)) * factor; }

}  // namespace

std::string jcamp_text(const JcampSpectrum& file) {
  const FrequencyGrid& grid = file.grid;
  const std::span<const double> spectrum = file.ordinates;
  const double x_factor = abscissa_factor(grid);
  const double y_factor = ordinate_factor(spectrum);
  const auto [lowest, highest] = std::minmax_element(spectrum.begin(), spectrum.end());
  std::string text;
  text.reserve(spectrum.size() * 11 + 1024);
  append_head(text, file.head, "NMR SPECTRUM", "XYDATA");
  // The shift scale: point 1, the first, lies at FIRSTX over the spectrometer frequency in ppm
  // from the internal TMS reference.
  append_label(text, ".SHIFT REFERENCE", "INTERNAL, TMS, 1, " + shortest_text(grid.first_hz / file.head.spectrometer_mhz));
  append_label(text, "$LINEWIDTH HZ", file.linewidth_hz);
  append_label(text, "XUNITS", "HZ");
  append_label(text, "YUNITS", "ARBITRARY UNITS");
  append_label(text, "XFACTOR", x_factor);
  append_label(text, "YFACTOR", y_factor);
  append_label(text, "FIRSTX", grid.first_hz);
  append_label(text, "LASTX", grid.last_hz);
  append_label(text, "DELTAX", (grid.last_hz - grid.first_hz) / (grid.points - 1));
  append_label(text, "MAXY", as_held(*highest, y_factor));
  append_label(text, "MINY", as_held(*lowest, y_factor));
  append_label(text, "NPOINTS", std::to_string(grid.points));
  append_label(text, "FIRSTY", as_held(spectrum.front(), y_factor));
  append_label(text, "XYDATA", "(X++(Y..Y))");
  append_data_lines(text, grid, spectrum, x_factor, y_factor);
  append_label(text, "END", "");
  return text;
}

std::string jcamp_peak_text(const JcampPeaks& file) {
  std::string text;
  text.reserve(file.frequency_hz.size() * 48 + 1024);
  append_head(text, file.head, "NMR PEAK TABLE", "PEAK TABLE");
  append_label(text, "XUNITS", "HZ");
  append_label(text, "YUNITS", "ARBITRARY UNITS");
  if (!file.intensity.empty()) {
    const auto [lowest, highest] = std::minmax_element(file.intensity.begin(), file.intensity.end());
    append_label(text, "MAXY", *highest);
    append_label(text, "MINY", *lowest);
  }
  append_label(text, "NPOINTS", std::to_string(file.frequency_hz.size()));
  append_label(text, "PEAK TABLE", "(XY..XY)");
  // One peak a line, its frequency and height in the shortest digits: the values themselves.
  for (std::size_t k = 0; k < file.frequency_hz.size(); ++k) {
    append_shortest(text, file.frequency_hz[k]);
    text += ", ";
    append_shortest(text, file.intensity[k]);
    text += kLineEnd;
  }
  append_label(text, "END", "");
  return text;
}

}  // namespace krv
