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

std::string jcamp_text(const JcampSpectrum& file) {
  const FrequencyGrid& grid = file.grid;
  const std::span<const double> spectrum = file.ordinates;
  const double x_factor = abscissa_factor(grid);
  const double y_factor = ordinate_factor(spectrum);
  std::string text;
  text.reserve(spectrum.size() * 11 + 1024);
  append_label(text, "TITLE", file.title);
  append_label(text, "JCAMP-DX", "5.01");
  append_label(text, "DATA TYPE", "NMR SPECTRUM");
  append_label(text, "DATA CLASS", "XYDATA");
  append_label(text, "ORIGIN", file.origin);
  append_label(text, "OWNER", "");
  append_label(text, ".OBSERVE FREQUENCY", file.spectrometer_mhz);
  append_label(text, ".OBSERVE NUCLEUS", "^" + file.nucleus);
  append_label(text, "XUNITS", "HZ");
  append_label(text, "YUNITS", "ARBITRARY UNITS");
  append_label(text, "XFACTOR", x_factor);
  append_label(text, "YFACTOR", y_factor);
  append_label(text, "FIRSTX", grid.first_hz);
  append_label(text, "LASTX", grid.last_hz);
  append_label(text, "DELTAX", (grid.last_hz - grid.first_hz) / (grid.points - 1));
  append_label(text, "NPOINTS", std::to_string(grid.points));
  // The first point as the file holds it: its integer times YFACTOR.
  append_label(text, "FIRSTY", static_cast<double>(std::llround(spectrum.front() / y_factor)) * y_factor);
  append_label(text, "XYDATA", "(X++(Y..Y))");
  append_data_lines(text, grid, spectrum, x_factor, y_factor);
  append_label(text, "END", "");
  return text;
}

}  // namespace krv
