// decimal_field.h -- the quick reading of a numeric field into double or single precision
//
// scan_decimal()   a number at the start of a text, as an integer of at most 19 digits and a
//                  power of ten
// exact_double(), exact_single()   the nearest value when one correctly rounded operation on
//                  exact operands gives it; nothing otherwise
//
// The data files hold numbers of at most 16 significant digits with small exponents: nearly all
// of them are read this way, in a few dozen instructions. What is left (more digits, far
// exponents, what is not a number at all) goes to parse_number() and parse_single(), which
// convert through std::from_chars; both ways give the same value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace krv {

/// A number of the field syntax of parse_number(): optional sign, digits with at most one point,
/// optional exponent E, e, D or d with optional sign and at least one digit. Its value is
/// mantissa x 10^power, with the sign apart.
struct DecimalField {
  std::uint64_t mantissa = 0;
  int power = 0;
  bool negative = false;
  std::size_t length = 0;  // characters taken from the text
};

/// The number at the start of [begin, end), or nothing when what is there does not read as one,
/// or has more than 19 significant digits, more than 4 exponent digits, or more than 40
/// characters. The number ends where the syntax ends; the caller decides what may follow it.
std::optional<DecimalField> scan_decimal(const char* begin, const char* end);

/// The value nearest to the field in double precision (with the field's sign, also for zero),
/// when the mantissa and 10^|power| are exact doubles, so that a single multiplication or
/// division rounds it; nothing otherwise.
std::optional<double> exact_double(const DecimalField& field);
/// The same in single precision: a single float operation where that is exact, else a double
/// within a few units of its last place of the field rounded to float, when no point half-way
/// between two floats can lie between the two, and in the normal float range; nothing otherwise.
std::optional<float> exact_single(const DecimalField& field);

}  // namespace krv
