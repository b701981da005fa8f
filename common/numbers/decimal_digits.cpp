// decimal_digits.cpp -- the digits of the general form from std::to_chars, and the public
// entries to both routes (the integer route itself is in decimal_digits_exact.h)
#include "decimal_digits.h"

#include "decimal_digits_exact.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>


namespace krv {

namespace {

// ---- from std::to_chars ----

/// to_chars' scientific text, "-d.ddde+dd" or "de-ddd", as a Decimal.
Decimal from_scientific(const char* p, const char* const end) {
  Decimal decimal;
  if (*p == '-') {
    decimal.negative = true;
    ++p;
  }
  decimal.digit_buffer[0] = *p++;
  decimal.count = 1;
  if (*p == '.') {
    for (++p; *p != 'e'; ++p) decimal.digit_buffer[decimal.count++] = *p;
    while (decimal.count > 1 && decimal.digit_buffer[decimal.count - 1] == '0') --decimal.count;
  }
  ++p;                                  // past the 'e'
  const bool exponent_negative = *p == '-';
  ++p;                                  // its sign, always written
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  decimal.exponent = exponent_negative ? -exponent : exponent;
  return decimal;
}

/// The value rounded to `significant` digits (exact: to_chars rounds the binary value itself).
template <typename Real>
Decimal library_rounded_digits(Real value, int significant) {
  // "-d.ddd...e+ddd": at most 1 + 1 + 1 + 16 + 2 + 3 characters for a double.
  char buffer[48];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                    significant - 1);
  return from_scientific(buffer, result.ptr);
}

/// The fewest digits that read back to the value (17 at most for a double, 9 for a float).
template <typename Real>
Decimal shortest_digits(Real value) {
  char buffer[48];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return from_scientific(buffer, result.ptr);
}

/// True for a normal power of two, whose neighbour below is nearer than its neighbour above.
bool is_power_of_two(double value) {
  return (std::bit_cast<std::uint64_t>(value) & ((std::uint64_t{1} << 52) - 1)) == 0;  // no fraction bits
}
bool is_power_of_two(float value) {
  return (std::bit_cast<std::uint32_t>(value) & ((std::uint32_t{1} << 23) - 1)) == 0;
}

/// Rounds the shortest digits of a value to `significant` digits, half up, in place; false (and
/// `decimal` unchanged) when that could differ from rounding the value itself.
///
/// Of the decimals of one length that read back to a value, the shortest digits are the one
/// nearest to it. Unless the value is a power of two, its neighbours lie equally far on either
/// side, so when any decimal of that length reads back the nearest one does: the shortest digits
/// are the value rounded to their own length. Rounding them once more then rounds as the value
/// does, except when what is cut off is exactly one half, a single digit 5, which stands for
/// anything from 4.5 to 5.5 of the value's own digits. Those, and powers of two, are left to
/// the exact rounding. This saves the second, slower conversion for most values that need every
/// digit.
bool round_shortest(Decimal& decimal, int significant, bool power_of_two) {
  const char first_cut = decimal.digit(significant);
  if (power_of_two || (decimal.count == significant + 1 && first_cut == '5')) return false;
  decimal.count = significant;
  if (first_cut >= '5') {
    int i = significant - 1;
    for (; i >= 0 && decimal.digit_buffer[i] == '9'; --i) decimal.digit_buffer[i] = '0';
    if (i >= 0) {
      ++decimal.digit_buffer[i];
    } else {  // 99...9 carries into a new place: 10...0
      decimal.digit_buffer[0] = '1';
      ++decimal.exponent;
    }
  }
  while (decimal.count > 1 && decimal.digit_buffer[decimal.count - 1] == '0') --decimal.count;
  return true;
}

template <typename Real>
Decimal library_general_digits_of(Real value, int significant) {
  Decimal decimal = shortest_digits(value);
  if (decimal.count <= significant || round_shortest(decimal, significant, is_power_of_two(value))) return decimal;
  return library_rounded_digits(value, significant);
}

}  // namespace

using exact_digits_detail::exact_general_digits_of;

std::optional<Decimal> exact_general_digits(double value) {
  Decimal decimal;
  if (!exact_general_digits_of(value, decimal)) return std::nullopt;
  return decimal;
}

std::optional<Decimal> exact_general_digits(float value) {
  Decimal decimal;
  if (!exact_general_digits_of(value, decimal)) return std::nullopt;
  return decimal;
}

Decimal library_general_digits(double value) { return library_general_digits_of(value, 16); }
Decimal library_general_digits(float value) { return library_general_digits_of(value, 7); }

Decimal general_digits(double value) {
  Decimal decimal;
  if (!exact_general_digits_of(value, decimal)) decimal = library_general_digits(value);
  return decimal;
}

Decimal general_digits(float value) {
  Decimal decimal;
  if (!exact_general_digits_of(value, decimal)) decimal = library_general_digits(value);
  return decimal;
}

Decimal rounded_digits(double value, int significant) { return library_rounded_digits(value, significant); }

}  // namespace krv
