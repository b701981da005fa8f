// line_csv.cpp -- the line list as CSV text
#include "line_csv.h"

#include <string_view>

#include "shortest_digits.h"

namespace krv {

// Builds the CSV text in one pass: the header, then one row per line in the order given. `states`
// decides both the header and the row layout, so a column change must touch both.
std::string csv_text(std::span<const CsvLine> lines, double spectrometer_mhz, CsvStates states) {
  const bool shown = states == CsvStates::shown;
  std::string text = shown ? "line,upper,lower,frequency_hz,shift_ppm,intensity" : "line,frequency_hz,shift_ppm,intensity";
  constexpr std::string_view kLineEnd = "\r\n";
  text += kLineEnd;
  text.reserve(text.size() + lines.size() * 64);
  long long number = 0;
  for (const CsvLine& line : lines) {
    append_integer(text, ++number);
    text += ',';
    if (shown) {
      append_integer(text, line.upper);
      text += ',';
      append_integer(text, line.lower);
      text += ',';
    }
    append_shortest(text, line.frequency_hz);
    text += ',';
    // Hz over MHz is ppm directly: 720 Hz at 400 MHz gives 1.8.
    append_shortest(text, line.frequency_hz / spectrometer_mhz);
    text += ',';
    append_shortest(text, line.intensity);
    text += kLineEnd;
  }
  return text;
}

}  // namespace krv
