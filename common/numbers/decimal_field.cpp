// decimal_field.cpp -- a numeric field read the careful way, and the conversions beyond one
// operation: a quotient checked exactly, a float from a single float operation
#include "decimal_field.h"

#include <cmath>
#include <limits>

namespace krv::decimal_field_detail {

namespace {

constexpr int kMostExponentDigits = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Digits from p on, into the mantissa, a character at a time; returns the end of the digits.
/// The mantissa wraps only beyond 19 digits, which the caller refuses.
const char* take_digits(const char* p, const char* const end, std::uint64_t& mantissa) {
  for (; p < end && is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  return p;
}

/// 10^0 .. 10^10 are exact floats (5^10 < 2^24).
constexpr std::array<float, 11> kSinglePowers = [] {
  std::array<float, 11> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

/// The mantissa as an exact double: at most 2^53, or below 2^63 with no bits beyond the 53 a
/// double holds.
bool exact_mantissa(std::uint64_t mantissa, double& value) {
  if (mantissa >= (std::uint64_t{1} << 63)) return false;
  value = static_cast<double>(mantissa);
  return mantissa <= (std::uint64_t{1} << 53) || static_cast<std::uint64_t>(value) == mantissa;
}

/// 5^0 .. 5^44, the odd part of the powers of ten a quotient is checked against.
constexpr int kLargestCheckedPower = 44;
using wide_integer::Integer192;
using wide_integer::product;
using wide_integer::Wide;
constexpr std::array<Wide, kLargestCheckedPower + 1> kPowersOfFive = [] {
  std::array<Wide, kLargestCheckedPower + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

/// a x 2^shift, for a result below 2^192.
Integer192 shifted(std::uint64_t a, int shift) {
  if (shift == 0) return {0, a};
  if (shift < 64) return {static_cast<Wide>(a >> (64 - shift)), a << shift};
  return {static_cast<Wide>(a) << (shift - 64), 0};
}

/// Where mantissa / 10^p lies against the rounding interval of `candidate`: 0 strictly inside
/// it (the candidate is the nearest double, and no tie), -1 below it, +1 above it, 2 when that is
/// not decided here (a tie, a power of two, out of range). With the candidate mc x 2^ec (mc of
/// 53 bits, not a power of two, whose interval is lopsided) the interval is (2mc -+ 1) x
/// 2^(ec-1), and, multiplied by 10^p x 2^(1-ec) and divided by 2^p, the test is
///   (2mc - 1) x 5^p  <  mantissa x 2^(1 - ec - p)  <  (2mc + 1) x 5^p
/// in integers below 2^160 for p up to 44.
int side_of_quotient(double candidate, std::uint64_t mantissa, int p) {
  const auto bits = std::bit_cast<std::uint64_t>(candidate);
  const int biased_exponent = static_cast<int>(bits >> 52) & 0x7FF;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exponent == 0 || biased_exponent == 0x7FF || fraction == 0) return 2;
  const std::uint64_t mc = fraction | (std::uint64_t{1} << 52);
  const int shift = 1 - (biased_exponent - 1075) - p;
  if (shift < 0 || shift > 128 + std::countl_zero(mantissa)) return 2;
  const Integer192 scaled = shifted(mantissa, shift);
  const Wide five = kPowersOfFive[static_cast<std::size_t>(p)];
  const Integer192 below = product(2 * mc - 1, five);
  const Integer192 above = product(2 * mc + 1, five);
  if (scaled > below && scaled < above) return 0;
  if (scaled < below) return -1;
  if (scaled > above) return 1;
  return 2;
}

/// The double nearest to mantissa / 10^p (p from 1 to 44), from a quotient that two or three
/// roundings may have put a place or two off; false when the checks leave it open.
bool checked_quotient(std::uint64_t mantissa, int p, double& value) {
  double candidate = static_cast<double>(mantissa) / kDoublePowers[static_cast<std::size_t>(p < 22 ? p : 22)];
  if (p > 22) candidate /= kDoublePowers[static_cast<std::size_t>(p - 22)];  // p - 22 <= 22
  for (int step = 0; step < 3; ++step) {
    const int side = side_of_quotient(candidate, mantissa, p);
    if (side == 2) return false;
    if (side == 0) {
      value = candidate;
      return true;
    }
    candidate = std::nextafter(candidate, side < 0 ? 0.0 : std::numeric_limits<double>::infinity());
  }
  return false;
}

}  // namespace

const char* take_exponent(const char* p, const char* const end, DecimalField& field) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const start = p;
  int exponent = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (p - start == kMostExponentDigits) return nullptr;
    exponent = exponent * 10 + (*p - '0');
  }
  // "2e" or "2e+": the reader of the whole field decides what that is.
  if (p == start) return nullptr;
  field.power += negative ? -exponent : exponent;
  return p;
}

bool scan_decimal_carefully(const char* const begin, const char* end, DecimalField& field) {
  if (static_cast<std::size_t>(end - begin) > kLongestQuickField) end = begin + kLongestQuickField;
  const char* p = begin;
  field = DecimalField{};
  if (p < end && (*p == '+' || *p == '-')) field.negative = *p++ == '-';
  // Every digit goes into the mantissa, leading zeros too (they add nothing): the general form
  // never writes more than 17 digit characters.
  const char* const integer_start = p;
  p = take_digits(p, end, field.mantissa);
  int digits = static_cast<int>(p - integer_start);
  if (p < end && *p == '.') {
    const char* const fraction_start = ++p;
    p = take_digits(p, end, field.mantissa);
    field.power = -static_cast<int>(p - fraction_start);
    digits -= field.power;
  }
  if (digits == 0 || digits > kMostDigits) return false;
  if (p < end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    p = take_exponent(p + 1, end, field);
    if (p == nullptr) return false;
  }
  // A text cut short at kLongestQuickField may go on beyond it: the caller, looking at what
  // follows the number, leaves that to the full reader.
  field.length = static_cast<std::size_t>(p - begin);
  return true;
}

bool checked_double(const DecimalField& field, double& value) {
  double magnitude = 0;
  if (field.mantissa == 0) {
    magnitude = 0;
  } else if (double mantissa = 0; exact_mantissa(field.mantissa, mantissa) && field.power >= -22 && field.power <= 22) {
    // The mantissa beyond 2^53 but exact: still one correctly rounded operation.
    magnitude = field.power >= 0 ? mantissa * kDoublePowers[static_cast<std::size_t>(field.power)]
                                 : mantissa / kDoublePowers[static_cast<std::size_t>(-field.power)];
  } else {
    // Small values with all 16 digits (2.787290402951853D-11 is 2787290402951853 / 10^26), or
    // mantissas beyond 2^53: a quotient close to the nearest double, checked exactly.
    const int p = -field.power;
    if (p < 1 || p > kLargestCheckedPower || !checked_quotient(field.mantissa, p, magnitude)) return false;
  }
  value = field.negative ? -magnitude : magnitude;
  return true;
}

bool near_single(const DecimalField& field, float& value) {
  if (field.mantissa == 0) {
    value = field.negative ? -0.0f : 0.0f;
    return true;
  }
  if (field.mantissa <= (std::uint64_t{1} << 24) && field.power >= -10 && field.power <= 10) {
    // One correctly rounded float operation on two exact floats.
    const auto mantissa = static_cast<float>(field.mantissa);
    const float magnitude = field.power >= 0 ? mantissa * kSinglePowers[static_cast<std::size_t>(field.power)]
                                             : mantissa / kSinglePowers[static_cast<std::size_t>(-field.power)];
    value = field.negative ? -magnitude : magnitude;
    return true;
  }
  return false;
}

}  // namespace krv::decimal_field_detail
