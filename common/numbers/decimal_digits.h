// decimal_digits.h -- the decimal digits the number forms show for a binary value
//
// Decimal              sign, significant digits and the power of ten of the first digit
// general_digits()     the digits of the general form: the shortest digits that read back when
//                      there are at most `significant` of them, else the value rounded to that many
// rounded_digits()     the value correctly rounded to a number of significant digits
// exact_general_digits()  the general digits by integer arithmetic on the binary value, for the
//                      values of the data files; nothing where it leaves the value to the
//                      conversions of the standard library
// library_general_digits()  the general digits from std::to_chars alone
//
// general_digits() is exact_general_digits() where that gives an answer, else
// library_general_digits(): a calculation writes some 25,000 numbers, and the integer route takes
// a fraction of the library's instructions for each. Both give the same digits for every value;
// the tests compare them over many millions.
#pragma once

#include <optional>
#include <string_view>

namespace krv {

/// A finite, non-zero value as decimal digits: value = sign 0.d1d2...dn x 10^(exponent + 1), that
/// is d1 stands for d1 x 10^exponent. Trailing zeros of the digits are dropped; count is 0 only
/// for the value zero. The buffer is larger than the 17 digits a double needs, so that the
/// layout may copy 16 characters from any digit on, without counting.
struct Decimal {
  static constexpr int kBufferSize = 32;
  bool negative = false;
  char digit_buffer[kBufferSize] = {};
  int count = 0;
  int exponent = 0;
  std::string_view digits() const { return {digit_buffer, static_cast<std::size_t>(count)}; }
  char digit(int i) const { return digit_buffer[i]; }
};

/// The general digits of a finite non-zero value: 16 significant digits at most for a double,
/// 7 for a float.
Decimal general_digits(double value);
Decimal general_digits(float value);

/// The value correctly rounded to `significant` digits (1 to 17).
Decimal rounded_digits(double value, int significant);

/// The general digits by exact integer arithmetic, for a normal value that is not a power of two
/// and lies between about 1.4e-20 and 4.5e15 (a float: 2.5e-29 and 4.2e6); nothing for any other
/// value and for one whose digits depend on how an exact half is rounded.
std::optional<Decimal> exact_general_digits(double value);
std::optional<Decimal> exact_general_digits(float value);

/// The general digits from std::to_chars, for every finite non-zero value.
Decimal library_general_digits(double value);
Decimal library_general_digits(float value);

}  // namespace krv
