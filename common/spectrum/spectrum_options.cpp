// spectrum_options.cpp -- the values of the spectrum options, judged
#include "spectrum_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "number_form.h"

namespace krv {

// Turns the text of one command-line option into a checked value. Each reader uses the option's
// name only for its refusal: named() joins it to the value, cleaned by shown(), and the reader
// adds its own reason and throws a UsageFailure. No state is kept, so the readers may run in any
// order.
std::string shown(std::string_view argument) {
  std::string text(argument);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

namespace {

std::string named(std::string_view option, std::string_view value) {
  return std::string(option) + " " + shown(value) + ": ";
}

}  // namespace

double linewidth_value(std::string_view option, std::string_view value) {
  const std::optional<double> width = parse_number(value);
  // The negated comparison also refuses NaN. Testing the quotient catches widths above 0 that are
  // still too small: 2 / 1e-310 overflows to infinity.
  if (!width || !(*width > 0) || !std::isfinite(2 / *width)) {
    throw UsageFailure(named(option, value) + "not a linewidth in Hz above 0");
  }
  return *width;
}

int points_value(std::string_view option, std::string_view value) {
  int points = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), points);
  // from_chars stops at the first character it cannot use, so the end test is what refuses
  // "1024x"; empty or overflowing text sets error instead.
  if (error != std::errc() || end != value.data() + value.size() || points < 2 || points > kMaxPoints) {
    throw UsageFailure(named(option, value) + "not a whole number of points from 2 to " + std::to_string(kMaxPoints));
  }
  return points;
}

double shift_value(std::string_view option, std::string_view value) {
  const std::optional<double> ppm = parse_number(value);
  if (!ppm) throw UsageFailure(named(option, value) + "not a shift in ppm");
  return *ppm;
}

std::string nucleus_value(std::string_view option, std::string_view value) {
  std::string_view name = value;
  if (name.starts_with('^')) name.remove_prefix(1);
  // With nothing after the digits the search gives npos, which substr() would reject by throwing;
  // the minimum makes "13" two digits and an empty symbol, refused below.
  const std::size_t digits = std::min(name.find_first_not_of("0123456789"), name.size());
  const std::string_view symbol = name.substr(digits);
  const bool element = (symbol.size() == 1 || symbol.size() == 2) && symbol[0] >= 'A' && symbol[0] <= 'Z' &&
                       (symbol.size() == 1 || (symbol[1] >= 'a' && symbol[1] <= 'z'));
  if (digits < 1 || digits > 3 || !element) {
    throw UsageFailure(named(option, value) + "not a nucleus such as 1H or 13C");
  }
  return std::string(name);
}

double min_intensity_value(std::string_view option, std::string_view value) {
  const std::optional<double> fraction = parse_number(value);
  if (!fraction || !(*fraction >= 0) || !std::isfinite(*fraction)) {
    throw UsageFailure(named(option, value) + "not a fraction of the strongest line, 0 or above");
  }
  return *fraction;
}

}  // namespace krv
