// decimal_field.h -- the quick reading of a numeric field into double or single precision
//
// scan_decimal()   a number at the start of a text, as an integer of at most 19 digits and a
//                  power of ten
// exact_double(), exact_single()   the nearest value when one correctly rounded operation on
//                  exact operands gives it, or a quotient checked exactly; false otherwise
//
// The data files hold numbers of at most 16 significant digits with small exponents: nearly all
// of them are read this way, in some hundred instructions. What is left (more digits, far
// exponents, what is not a number at all) goes to parse_number() and parse_single(), which
// convert through std::from_chars; both ways give the same value. The common path is defined
// here, to be compiled into the data-file reader's loop; the rest is in decimal_field.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__SSE2__)
#error "the number routines are written for SSE2, which every x86-64 processor has"
#endif
#include <emmintrin.h>

#include "wide_integer.h"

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

/// The number at the start of [begin, end) into `field`; false when what is there does not read
/// as one, or has more than 19 digit characters, more than 4 exponent digits, or more than 40
/// characters. The number ends where the syntax ends; the caller decides what may follow it.
/// `text` is where the text that holds the number begins: the quick way reads up to 16
/// characters before the number and 48 from it on, where the text has them.
bool scan_decimal(const char* text, const char* begin, const char* end, DecimalField& field);

/// The double nearest to the field (with the field's sign, also for zero) into `value`, when
/// the mantissa and 10^|power| are exact doubles, so that one multiplication or division rounds
/// it, or a quotient checked exactly against the field is; false otherwise.
bool exact_double(const DecimalField& field, double& value);
/// The same in single precision: a single float operation where that is exact, else a double
/// within a few units of its last place of the field rounded to float, when no point half-way
/// between two floats can lie between the two, and in the normal float range; false otherwise.
bool exact_single(const DecimalField& field, float& value);

// ---- the common path ----

namespace decimal_field_detail {

inline constexpr std::size_t kLongestQuickField = 40;
inline constexpr int kMostDigits = 19;  // digit characters: below 10^19 < 2^64
/// Characters from the start of a field that may be read at once: the 32 of the marks, and some
/// beyond them for the exponent.
inline constexpr std::ptrdiff_t kRoom = 48;

using wide_integer::kPowersOfTen;

/// 10^0 .. 10^22 are exact doubles (5^22 < 2^53).
inline constexpr std::array<double, 23> kDoublePowers = [] {
  std::array<double, 23> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

/// 10^-0 .. 10^-44, each the double nearest to it (the compiler rounds each literal once): a
/// multiplication by one of them is one rounding more than a division by an exact power, and
/// costs a fraction of its time.
inline constexpr std::array<double, 45> kNegativePowers = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14,
    1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24, 1e-25, 1e-26, 1e-27, 1e-28, 1e-29,
    1e-30, 1e-31, 1e-32, 1e-33, 1e-34, 1e-35, 1e-36, 1e-37, 1e-38, 1e-39, 1e-40, 1e-41, 1e-42, 1e-43, 1e-44};

/// The value of the `count` digits (0 to 16) that end just before `digits_end`, read as the 16
/// characters before it, those before the digits cleared: pairs, fours and eights formed by
/// multiply-adds of 16-bit lanes, as one reads digits from the left.
inline std::uint64_t sixteen_digits_value(const char* digits_end, int count) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits_end - 16));
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i digit_places = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(15 - count)));
  const __m128i values = _mm_and_si128(_mm_sub_epi8(text, _mm_set1_epi8('0')), digit_places);
  // Byte 2k is the more significant digit of pair k.
  const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10)),
                                      _mm_srli_epi16(values, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10'000, 1, 10'000, 1, 10'000, 1, 10'000, 1));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
  const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  return static_cast<std::uint64_t>(high) * 100'000'000 + low;
}

/// The field the careful way, a character at a time, for a text near its end and where the
/// quick way does not apply.
bool scan_decimal_carefully(const char* begin, const char* end, DecimalField& field);
/// The exponent from p on (after the letter) added to field.power; its end, or nullptr.
const char* take_exponent(const char* p, const char* end, DecimalField& field);
/// What exact_double() does beyond one operation: a quotient checked exactly.
bool checked_double(const DecimalField& field, double& value);
/// What exact_single() does where the near double is no help: zero, a single float operation
/// that is exact, or nothing.
bool near_single(const DecimalField& field, float& value);

}  // namespace decimal_field_detail

inline bool scan_decimal(const char* const text, const char* const begin, const char* const end, DecimalField& field) {
  namespace d = decimal_field_detail;
  if (begin - text >= 16 && end - begin >= d::kRoom) {
    // Where the digits and the point are is read off the marks of 32 characters at once (a bit
    // each); the digits before and after the point are then converted 16 at a time.
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 16));
    const __m128i below_zero = _mm_set1_epi8('0' - 1);
    const __m128i above_nine = _mm_set1_epi8('9' + 1);
    const __m128i point = _mm_set1_epi8('.');
    // Signed compares: bytes beyond ASCII are negative, so no digits.
    // The marks of 32 characters in 64-bit words: a run of digits may reach beyond them, and the
    // places looked at after it (up to 36) must stay within the word.
    const auto digit_bits = [&](__m128i text) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(text, below_zero), _mm_cmplt_epi8(text, above_nine)))));
    };
    const auto point_bits = [&](__m128i text) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, point))));
    };
    const std::uint64_t digits = digit_bits(first) | digit_bits(second) << 16;
    const std::uint64_t points = point_bits(first) | point_bits(second) << 16;
    const int sign = *begin == '+' || *begin == '-' ? 1 : 0;
    const int integer = std::countr_one(digits >> sign);
    int position = sign + integer;
    int fraction = 0;
    if ((points >> position) & 1) {
      fraction = std::countr_one(digits >> (position + 1));
      ++position;
    }
    const int count = integer + fraction;
    // Each run of digits is read as the 16 characters that end with it, all within the text.
    // Between 1 and kMostDigits digits, at most 16 on either side of the point.
    if (static_cast<unsigned>(count - 1) >= static_cast<unsigned>(d::kMostDigits) || (integer | fraction) > 16) {
      return d::scan_decimal_carefully(begin, end, field);
    }
    field.negative = *begin == '-';
    field.mantissa = d::sixteen_digits_value(begin + sign + integer, integer) *
                         d::kPowersOfTen[static_cast<std::size_t>(fraction)] +
                     d::sixteen_digits_value(begin + position + fraction, fraction);
    position += fraction;
    field.power = -fraction;
    const char letter = begin[position];
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
      // The exponent: optional sign, then 1 to 3 digits here (the data files write 2 or 3);
      // 4 and more digits the careful way.
      ++position;
      const bool exponent_negative = begin[position] == '-';
      position += begin[position] == '+' || begin[position] == '-' ? 1 : 0;
      const int exponent_digits = std::countr_one(digits >> position);
      if (exponent_digits == 0 || exponent_digits > 3) return d::scan_decimal_carefully(begin, end, field);
      int exponent = 0;
      for (int i = 0; i < exponent_digits; ++i) exponent = exponent * 10 + (begin[position + i] - '0');
      field.power += exponent_negative ? -exponent : exponent;
      position += exponent_digits;
    }
    field.length = static_cast<std::size_t>(position);
    return true;
  }
  return d::scan_decimal_carefully(begin, end, field);
}

inline bool exact_double(const DecimalField& field, double& value) {
  namespace d = decimal_field_detail;
  // One correctly rounded operation on two exact doubles: the nearest double to the field.
  if (field.mantissa <= (std::uint64_t{1} << 53) && field.power >= -22 && field.power <= 22) {
    const auto mantissa = static_cast<double>(field.mantissa);
    const double magnitude = field.power >= 0 ? mantissa * d::kDoublePowers[static_cast<std::size_t>(field.power)]
                                              : mantissa / d::kDoublePowers[static_cast<std::size_t>(-field.power)];
    value = field.negative ? -magnitude : magnitude;
    return true;
  }
  return d::checked_double(field, value);
}

inline bool exact_single(const DecimalField& field, float& value) {
  namespace d = decimal_field_detail;
  // A double near the field: three roundings at most (the mantissa, and a multiplication by an
  // exact power of ten, or the rounded power 10^-p and the multiplication by it), each within
  // half a unit in the last place, so within six units of the field. Rounded to float it gives
  // the float nearest to the field unless a point half-way between two floats lies between the
  // two; such points are doubles wherever floats are normal, whose 29 fraction bits beyond a
  // float's are 1 and 28 zeros. A double more than sixteen units away from every such point is
  // safe.
  if (field.mantissa == 0 || field.power < -2 * 22 || field.power > 22) return d::near_single(field, value);
  const auto mantissa = static_cast<double>(field.mantissa);
  const double near = field.power >= 0 ? mantissa * d::kDoublePowers[static_cast<std::size_t>(field.power)]
                                       : mantissa * d::kNegativePowers[static_cast<std::size_t>(-field.power)];
  // near is positive: its bits order as its values, so that one comparison of the bits tells
  // whether it lies between the smallest normal float and the largest float.
  constexpr std::uint64_t kSmallest = std::bit_cast<std::uint64_t>(0x1p-126);      // the smallest normal float
  constexpr std::uint64_t kLargest = std::bit_cast<std::uint64_t>(0x1.fffffep127);  // the largest float
  constexpr std::uint64_t kDroppedBits = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kHalfWay = std::uint64_t{1} << 28;
  const auto bits = std::bit_cast<std::uint64_t>(near);
  const std::uint64_t dropped = bits & kDroppedBits;
  // Within sixteen units of the half-way point: dropped - kHalfWay + 16 in 0 .. 32, unsigned.
  if (bits - kSmallest > kLargest - kSmallest || dropped - kHalfWay + 16 <= 32) return d::near_single(field, value);
  const auto magnitude = static_cast<float>(near);
  value = field.negative ? -magnitude : magnitude;
  return true;
}

}  // namespace krv
