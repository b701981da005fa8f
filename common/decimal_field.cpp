// decimal_field.cpp -- a numeric field as an integer and a power of ten, and its exact conversion
#include "decimal_field.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace krv {

namespace {

constexpr std::size_t kLongestQuickField = 40;
constexpr int kMostDigits = 19;  // digit characters: below 10^19 < 2^64
constexpr int kMostExponentDigits = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// 0x33 in each byte of the word that holds a digit (0x30 .. 0x39: high half 3, and adding 6
/// does not carry into it), something else in the first byte that does not. Bytes after that one
/// may be disturbed by a carry out of it.
std::uint64_t digit_marks(std::uint64_t word) {
  constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0;
  return (word & kHighHalves) | (((word + 0x0606060606060606) & kHighHalves) >> 4);
}
constexpr std::uint64_t kAllDigits = 0x3333333333333333;

/// The value of eight digits, given as their values 0..9 in the bytes of a word, the first (the
/// most significant) in the low byte: pairs in bytes 0, 2, 4 and 6, then the four pairs at once,
/// each with its power of a hundred, in the high half of the word.
std::uint64_t eight_digit_value(std::uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  constexpr std::uint64_t kPairs = 0x000000FF000000FF;
  const std::uint64_t pairs_0_4 = (digits & kPairs) * ((std::uint64_t{1'000'000} << 32) + 100);
  const std::uint64_t pairs_2_6 = ((digits >> 16) & kPairs) * ((std::uint64_t{10'000} << 32) + 1);
  return (pairs_0_4 + pairs_2_6) >> 32;
}

constexpr std::array<std::uint64_t, 9> kWordPowers = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000,
                                                      100'000'000};

/// The digits of one word, eight characters from p, into the mantissa: those before the first
/// non-digit, moved to the high end of the word so that zeros stand before them. Returns how many
/// there were.
[[gnu::always_inline]] inline int take_word(const char* p, std::uint64_t& mantissa) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const std::uint64_t others = digit_marks(word) ^ kAllDigits;
  const std::uint64_t values = word - 0x3030303030303030;  // digit values where they are digits
  // Wraps only beyond 19 digits, which the caller refuses.
  if (others == 0) {
    mantissa = mantissa * kWordPowers[8] + eight_digit_value(values);
    return 8;
  }
  const int count = std::countr_zero(others) / 8;
  if (count > 0) {
    mantissa = mantissa * kWordPowers[static_cast<std::size_t>(count)] + eight_digit_value(values << (8 * (8 - count)));
  }
  return count;
}

/// Digits from p on, into the mantissa; returns the end of the digits. Eight characters are read
/// at once as a little-endian word where the text has room for them.
const char* take_digits(const char* p, const char* const end, std::uint64_t& mantissa) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      const int count = take_word(p, mantissa);
      p += count;
      if (count < 8) return p;
    }
  }
  for (; p < end && is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  return p;
}

/// The same where the text is known to have room for three words from p: no bounds to check.
/// After 24 digits it stops, for the caller to refuse the field as too long.
[[gnu::always_inline]] inline const char* take_digits_with_room(const char* p, std::uint64_t& mantissa) {
  for (int words = 0; words < 3; ++words) {
    const int count = take_word(p, mantissa);
    p += count;
    if (count < 8) return p;
  }
  return p;
}

/// 10^0 .. 10^22 are exact doubles (5^22 < 2^53); 10^0 .. 10^10 exact floats (5^10 < 2^24).
constexpr std::array<double, 23> kDoublePowers = [] {
  std::array<double, 23> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();
constexpr std::array<float, 11> kSinglePowers = [] {
  std::array<float, 11> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

/// The mantissa as an exact double: at most 2^53, or below 2^63 with no bits beyond the 53 a
/// double holds.
std::optional<double> exact_mantissa(std::uint64_t mantissa) {
  if (mantissa <= (std::uint64_t{1} << 53)) return static_cast<double>(mantissa);
  if (mantissa >= (std::uint64_t{1} << 63)) return std::nullopt;
  const auto value = static_cast<double>(mantissa);
  if (static_cast<std::uint64_t>(value) != mantissa) return std::nullopt;
  return value;
}

/// 5^0 .. 5^44, the odd part of the powers of ten a quotient is checked against.
constexpr int kLargestCheckedPower = 44;
using Wide = unsigned __int128;
constexpr std::array<Wide, kLargestCheckedPower + 1> kPowersOfFive = [] {
  std::array<Wide, kLargestCheckedPower + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

/// An unsigned integer of up to 192 bits: high x 2^64 + low.
struct Integer192 {
  Wide high;
  std::uint64_t low;
  auto operator<=>(const Integer192&) const = default;
};

Integer192 product(std::uint64_t a, Wide b) {
  const Wide low_product = static_cast<Wide>(a) * static_cast<std::uint64_t>(b);
  const Wide high_product = static_cast<Wide>(a) * static_cast<std::uint64_t>(b >> 64);
  return {(low_product >> 64) + high_product, static_cast<std::uint64_t>(low_product)};
}

/// a x 2^shift, for a result below 2^192.
Integer192 shifted(std::uint64_t a, int shift) {
  if (shift == 0) return {0, a};
  if (shift < 64) return {static_cast<Wide>(a >> (64 - shift)), a << shift};
  return {static_cast<Wide>(a) << (shift - 64), 0};
}

/// Where mantissa / 10^p lies against the rounding interval of `candidate`: 0 strictly inside
/// it (the candidate is the nearest double, and no tie), -1 below it, +1 above it, and nothing
/// when that is not decided here (a tie, a power of two, out of range). With the candidate
/// mc x 2^ec (mc of 53 bits, not a power of two, whose interval is lopsided) the interval is
/// (2mc -+ 1) x 2^(ec-1), and, multiplied by 10^p x 2^(1-ec) and divided by 2^p, the test is
///   (2mc - 1) x 5^p  <  mantissa x 2^(1 - ec - p)  <  (2mc + 1) x 5^p
/// in integers below 2^160 for p up to 44.
std::optional<int> side_of_quotient(double candidate, std::uint64_t mantissa, int p) {
  const auto bits = std::bit_cast<std::uint64_t>(candidate);
  const int biased_exponent = static_cast<int>(bits >> 52) & 0x7FF;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exponent == 0 || biased_exponent == 0x7FF || fraction == 0) return std::nullopt;
  const std::uint64_t mc = fraction | (std::uint64_t{1} << 52);
  const int shift = 1 - (biased_exponent - 1075) - p;
  if (shift < 0 || shift > 128 + std::countl_zero(mantissa)) return std::nullopt;
  const Integer192 scaled = shifted(mantissa, shift);
  const Wide five = kPowersOfFive[static_cast<std::size_t>(p)];
  const Integer192 below = product(2 * mc - 1, five);
  const Integer192 above = product(2 * mc + 1, five);
  if (scaled > below && scaled < above) return 0;
  if (scaled < below) return -1;
  if (scaled > above) return 1;
  return std::nullopt;
}

/// The double nearest to mantissa / 10^p (p from 1 to 44), from a quotient that two roundings
/// may have put one or two places off; nothing when the checks leave it open.
std::optional<double> checked_quotient(std::uint64_t mantissa, int p) {
  double candidate = static_cast<double>(mantissa) / kDoublePowers[static_cast<std::size_t>(p < 22 ? p : 22)];
  if (p > 22) candidate /= kDoublePowers[static_cast<std::size_t>(p - 22)];  // p - 22 <= 22
  for (int step = 0; step < 3; ++step) {
    const std::optional<int> side = side_of_quotient(candidate, mantissa, p);
    if (!side) return std::nullopt;
    if (*side == 0) return candidate;
    candidate = std::nextafter(candidate, *side < 0 ? 0.0 : std::numeric_limits<double>::infinity());
  }
  return std::nullopt;
}

}  // namespace

std::optional<DecimalField> scan_decimal(const char* const begin, const char* end) {
  // With room for every word the digits may take (a sign, three words, a point, three words, an
  // exponent of six characters), no character's place is checked against the end.
  constexpr std::ptrdiff_t kRoom = 1 + 24 + 1 + 24 + 6 + 8;
  const bool room = std::endian::native == std::endian::little && end - begin >= kRoom;
  if (static_cast<std::size_t>(end - begin) > kLongestQuickField) end = begin + kLongestQuickField;
  const char* p = begin;
  DecimalField field;
  if (p < end && (*p == '+' || *p == '-')) field.negative = *p++ == '-';
  // Every digit goes into the mantissa, leading zeros too (they add nothing): the general form
  // never writes more than 17 digit characters.
  std::uint64_t mantissa = 0;
  const char* const integer_start = p;
  p = room ? take_digits_with_room(p, mantissa) : take_digits(p, end, mantissa);
  int digits = static_cast<int>(p - integer_start);
  if (p < end && *p == '.') {
    const char* const fraction_start = ++p;
    p = room ? take_digits_with_room(p, mantissa) : take_digits(p, end, mantissa);
    field.power = -static_cast<int>(p - fraction_start);
    digits -= field.power;
  }
  if (digits == 0 || digits > kMostDigits) return std::nullopt;
  field.mantissa = mantissa;
  if (p < end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    ++p;
    bool exponent_negative = false;
    if (p < end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    const char* const exponent_start = p;
    int exponent = 0;
    for (; p < end && is_digit(*p); ++p) {
      if (p - exponent_start == kMostExponentDigits) return std::nullopt;
      exponent = exponent * 10 + (*p - '0');
    }
    // "2e" or "2e+": the reader of the whole field decides what that is.
    if (p == exponent_start) return std::nullopt;
    field.power += exponent_negative ? -exponent : exponent;
  }
  // A text cut short at kLongestQuickField may go on beyond it: the caller, looking at what
  // follows the number, leaves that to the full reader.
  field.length = static_cast<std::size_t>(p - begin);
  return field;
}

std::optional<double> exact_double(const DecimalField& field) {
  if (field.mantissa == 0) return field.negative ? -0.0 : 0.0;
  double magnitude = 0;
  const std::optional<double> mantissa = exact_mantissa(field.mantissa);
  if (field.power >= 0) {
    if (!mantissa || field.power > 22) return std::nullopt;
    // One correctly rounded operation on two exact doubles: the nearest double to the field.
    magnitude = *mantissa * kDoublePowers[static_cast<std::size_t>(field.power)];
  } else if (mantissa && field.power >= -22) {
    magnitude = *mantissa / kDoublePowers[static_cast<std::size_t>(-field.power)];
  } else {
    // Small values with all 16 digits (2.787290402951853D-11 is 2787290402951853 / 10^26), or
    // mantissas beyond 2^53: a quotient close to the nearest double, checked exactly.
    const int p = -field.power;
    if (p > kLargestCheckedPower) return std::nullopt;
    const std::optional<double> quotient = checked_quotient(field.mantissa, p);
    if (!quotient) return std::nullopt;
    magnitude = *quotient;
  }
  return field.negative ? -magnitude : magnitude;
}

std::optional<float> exact_single(const DecimalField& field) {
  if (field.mantissa == 0) return field.negative ? -0.0f : 0.0f;
  if (field.mantissa <= (std::uint64_t{1} << 24) && field.power >= -10 && field.power <= 10) {
    const auto mantissa = static_cast<float>(field.mantissa);
    const float magnitude = field.power >= 0 ? mantissa * kSinglePowers[static_cast<std::size_t>(field.power)]
                                             : mantissa / kSinglePowers[static_cast<std::size_t>(-field.power)];
    return field.negative ? -magnitude : magnitude;
  }
  // A double near the field: three roundings at most (the mantissa, and a multiplication or one
  // or two divisions by exact powers of ten), each within half a unit in the last place, so
  // within six units of the field. Rounded to float it gives the float nearest to the field
  // unless a point half-way between two floats lies between the two; such points are doubles
  // wherever floats are normal, whose 29 fraction bits beyond a float's are 1 and 28 zeros. A
  // double more than sixteen units away from every such point is safe.
  if (field.power > 22 || field.power < -2 * 22) return std::nullopt;
  auto near = static_cast<double>(field.mantissa);
  if (field.power >= 0) {
    near *= kDoublePowers[static_cast<std::size_t>(field.power)];
  } else {
    const int p = -field.power;
    near /= kDoublePowers[static_cast<std::size_t>(p < 22 ? p : 22)];
    if (p > 22) near /= kDoublePowers[static_cast<std::size_t>(p - 22)];
  }
  if (near < std::numeric_limits<float>::min() || near > std::numeric_limits<float>::max()) return std::nullopt;
  constexpr std::uint64_t kDroppedBits = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kHalfWay = std::uint64_t{1} << 28;
  const std::uint64_t dropped = std::bit_cast<std::uint64_t>(near) & kDroppedBits;
  if ((dropped > kHalfWay ? dropped - kHalfWay : kHalfWay - dropped) <= 16) return std::nullopt;
  const auto magnitude = static_cast<float>(near);
  return field.negative ? -magnitude : magnitude;
}

}  // namespace krv
