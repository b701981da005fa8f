// decimal_digits_exact.h -- the general digits by integer arithmetic, inline for the writers
//
// The integer route. A normal value is m x 2^-k with an integer m of 53 bits (24 for a float).
// With q chosen so that N = floor(m x 10^q / 2^k) has P = 17 digits (9), everything the general
// form needs is exact integer arithmetic on X = m x 10^q, at most 192 bits:
//   - the value in units of the P-th digit is N + rem / 2^k, rem = X mod 2^k;
//   - the decimals that read back to the value are those within half a unit in the last place
//     of it, 10^q / 2^(k+1) in the same units; as integers, vm .. vp;
//   - the fewest digits that read back: the largest power 10^j of which vm .. vp holds a
//     multiple. Of those multiples the one nearest the value reads back too (the interval is
//     symmetric, as the value is no power of two), and it is the value rounded to P - j digits;
//   - when that needs more digits than the general form shows (16 of a double, 7 of a float),
//     the value rounded to those is shown; most values need that, and for most of them the
//     interval need not even be formed (see `reach` below).
// Neither end of the interval is ever a decimal of P digits (X x 2 -+ 10^q has exactly q factors
// of two, fewer than k + 1 in the range taken), so the rule for a decimal exactly half-way
// between two neighbours never matters. An exact half in a rounding does, and to_chars decides
// those: the integer route gives no answer for them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if !defined(__SSE2__)
#error "the number routines are written for SSE2, which every x86-64 processor has"
#endif
#include <emmintrin.h>

#include "decimal_digits.h"
#include "wide_integer.h"

namespace krv::exact_digits_detail {

using wide_integer::kPowersOfTen;
using wide_integer::Wide;

/// 10^0 .. 10^38, all below 2^128.
inline constexpr std::array<Wide, 39> kWidePowersOfTen = [] {
  std::array<Wide, 39> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

/// The layout of a binary format and the digits the general form shows of it.
template <typename Real>
struct Format;

template <>
struct Format<double> {
  using Bits = std::uint64_t;
  static constexpr int fraction_bits = 52;
  static constexpr int exponent_mask = 0x7FF;
  static constexpr int exponent_bias = 1023;
  static constexpr int full_digits = 17;  // always enough to read back
  static constexpr int significant = 16;  // shown at most
  // value = m x 2^-k; k at least 1 keeps both ends of the interval off the decimals of P digits
  static constexpr int smallest_shift = 1;
};

template <>
struct Format<float> {
  using Bits = std::uint32_t;
  static constexpr int fraction_bits = 23;
  static constexpr int exponent_mask = 0xFF;
  static constexpr int exponent_bias = 127;
  static constexpr int full_digits = 9;
  static constexpr int significant = 7;
  static constexpr int smallest_shift = 2;
};

/// The largest k taken: 2^(k+1) times the interval's half width stays below 2^128, and 10^q
/// within the table.
inline constexpr int kLargestShift = 118;

/// floor(m x 10^q / 2^k) and the remainder, for 1 <= k <= kLargestShift; the quotient must fit
/// in 64 bits.
struct Scaled {
  std::uint64_t quotient;
  Wide remainder;
};

[[gnu::always_inline]] inline Scaled scale(std::uint64_t m, int q, int k) {
  // X = high x 2^64 + low
  const auto [high, low] = wide_integer::product(m, kWidePowersOfTen[static_cast<std::size_t>(q)]);
  if (k < 64) {
    return {static_cast<std::uint64_t>((high << (64 - k)) | (low >> k)),
            static_cast<Wide>(low & ((std::uint64_t{1} << k) - 1))};
  }
  const int high_shift = k - 64;
  const Wide high_mask = (static_cast<Wide>(1) << high_shift) - 1;
  return {static_cast<std::uint64_t>(high >> high_shift), ((high & high_mask) << 64) | low};
}

/// The 16 decimal digits of n < 10^16, leading zeros included, as their values 0..9 in the
/// bytes of a vector, the first in the lowest: the halves of eight digits in the two 64-bit
/// lanes, each divided into halves of four digits, then each of those by 100 and each pair by
/// 10, all lanes at once, by multiplying with reciprocals scaled so that they are exact for the
/// numbers of each step.
[[gnu::always_inline]] inline __m128i sixteen_digit_values(std::uint64_t n) {
  const auto high = static_cast<std::uint32_t>(n / 100'000'000);
  const auto low = static_cast<std::uint32_t>(n % 100'000'000);
  const __m128i eights = _mm_set_epi64x(low, high);
  // x / 10^4 = (x * 0xD1B71759) >> 45 for x < 2^32
  const __m128i fours_high = _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
  const __m128i fours_low = _mm_sub_epi32(eights, _mm_mul_epu32(fours_high, _mm_set1_epi32(10'000)));
  const __m128i fours = _mm_or_si128(fours_high, _mm_slli_epi64(fours_low, 32));
  // x / 100 = (x * 5243) >> 19 for x < 10^4, in 16-bit lanes
  const __m128i pairs_high = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
  const __m128i pairs_low = _mm_sub_epi16(fours, _mm_mullo_epi16(pairs_high, _mm_set1_epi16(100)));
  const __m128i pairs = _mm_or_si128(pairs_high, _mm_slli_epi32(pairs_low, 16));
  // x / 10 = (x * 6554) >> 16 for x < 100
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  return _mm_or_si128(tens, _mm_slli_epi16(units, 8));
}

/// The `length` decimal digits of n, 10^(length-1) <= n < 10^length, length at most 16, as
/// characters in the bytes of a vector, the first in the lowest, followed by '0' up to the
/// sixteenth; `count` is the number of them up to the last that is not '0'. The digits are
/// those of n x 10^(16 - length), of fixed length, so that neither the digits nor the zeros
/// after the last one are counted out one by one.
[[gnu::always_inline]] inline __m128i digit_characters(std::uint64_t n, int length, int& count) {
  const __m128i values = sixteen_digit_values(n * kPowersOfTen[static_cast<std::size_t>(16 - length)]);
  const auto non_zero = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128()))) & 0xFFFF;
  count = 32 - std::countl_zero(non_zero);  // the first digit is never 0
  return _mm_add_epi8(values, _mm_set1_epi8('0'));
}

/// The `length` decimal digits of n, 10^(length-1) <= n < 10^length, length at most 16, into
/// `decimal`; trailing zeros dropped.
[[gnu::always_inline]] inline void put_digits(std::uint64_t n, int length, Decimal& decimal) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(decimal.digit_buffer), digit_characters(n, length, decimal.count));
}

/// The general digits of a value as one integer: `length` digits, the first not 0 and standing
/// for 10^exponent; the last of them may be zeros.
struct GeneralDigits {
  std::uint64_t digits;
  int length;
  int exponent;
  bool negative;
};

/// The general digits by the integer route into `general`; false, and `general` left as it is,
/// for a value the route does not take.
template <typename Real>
[[gnu::always_inline]] inline bool exact_general_integer(Real value, GeneralDigits& general) {
  using F = Format<Real>;
  constexpr int P = F::full_digits;
  const auto bits = std::bit_cast<typename F::Bits>(value);
  const int biased_exponent = static_cast<int>(bits >> F::fraction_bits) & F::exponent_mask;
  const std::uint64_t fraction = bits & ((typename F::Bits{1} << F::fraction_bits) - 1);
  // Zero, subnormals, infinities and NaN; powers of two, whose interval is not symmetric.
  if (biased_exponent == 0 || biased_exponent == F::exponent_mask || fraction == 0) return false;
  const int k = F::exponent_bias + F::fraction_bits - biased_exponent;
  if (k < F::smallest_shift || k > kLargestShift) return false;
  const std::uint64_t m = fraction | (std::uint64_t{1} << F::fraction_bits);

  // value lies in [2^(fraction_bits - k), 2^(fraction_bits + 1 - k)): its first digit stands for
  // 10^E with E the floor of (fraction_bits - k) log10(2), or one more.
  const int e = ((F::fraction_bits - k) * 78913) >> 18;
  int q = P - 1 - e;
  Scaled scaled = scale(m, q, k);
  if (scaled.quotient >= kPowersOfTen[P]) scaled = scale(m, --q, k);
  const std::uint64_t n = scaled.quotient;

  // What is shown is the rounding to the digits shown, P - kCut of them, unless fewer read back:
  // that takes a multiple of 10^(kCut + 1) among the integers vm .. vp (units of the P-th digit)
  // that read back to the value. Those lie within half a unit in the last place of the value,
  // 10^q / 2^(k+1) units of the P-th digit, of n: as m is at least 2^fraction_bits and
  // m x 10^q / 2^k below n + 1, that is below (n + 1) / 2^(fraction_bits + 1), so within
  // `reach` of n with one unit for the rounding of the ends (at most 13 for a double, 61 for a
  // float). When n is farther than that from every such multiple, as it is for most values,
  // the interval need not be formed at all.
  constexpr int kCut = P - F::significant;
  constexpr std::uint64_t kCoarse = kPowersOfTen[kCut + 1];
  const std::uint64_t reach = (n >> (F::fraction_bits + 1)) + 2;
  const std::uint64_t off_coarse = n % kCoarse;
  int cut = kCut;
  std::uint64_t vm = 0;
  std::uint64_t vp = 0;
  const bool shortest_may_be_shorter = off_coarse <= reach || off_coarse >= kCoarse - reach;
  if (shortest_may_be_shorter) {
    const int s = k + 1;
    const Wide twice_remainder = scaled.remainder << 1;
    const Wide half_unit = kWidePowersOfTen[static_cast<std::size_t>(q)];  // x 2^-(k+1)
    vp = n + static_cast<std::uint64_t>((twice_remainder + half_unit) >> s);
    vm = twice_remainder >= half_unit ? n + static_cast<std::uint64_t>((twice_remainder - half_unit) >> s) + 1
                                      : n - static_cast<std::uint64_t>((half_unit - twice_remainder - 1) >> s);
    // j: the most trailing digits of P that may go; vm .. vp holds a multiple of 10^j.
    int j = 0;
    std::uint64_t above = vp;
    std::uint64_t below = vm - 1;
    while (above / 10 > below / 10) {
      above /= 10;
      below /= 10;
      ++j;
    }
    // vm .. vp may reach up to 10^P itself, a multiple of every power up to it: that is the
    // digit 1 one place further up, which the rounding to a single digit gives as well (with
    // its carry).
    if (j > P - 1) j = P - 1;
    if (j > kCut) cut = j;
  }

  std::uint64_t rounded;
  std::uint64_t cut_off;
  std::uint64_t unit;
  if (cut == kCut) {  // by far the most frequent: a constant divisor
    unit = kPowersOfTen[kCut];
    rounded = n / unit;
    cut_off = n % unit;
  } else {
    unit = kPowersOfTen[static_cast<std::size_t>(cut)];
    rounded = n / unit;
    cut_off = n % unit;
  }
  const std::uint64_t half = unit / 2;
  if (cut_off == half && scaled.remainder == 0) return false;  // an exact half
  // Half up (an exact half is left above): the carry added as a number rather than taken as a
  // branch, since the digits cut off are as likely above as below the half.
  rounded += static_cast<std::uint64_t>((cut_off > half) | ((cut_off == half) & (scaled.remainder != 0)));
  // The nearest multiple reads back when any does (see above): checked, as it cannot fail.
  if (cut > kCut && (rounded * unit < vm || rounded * unit > vp)) return false;

  general.negative = (bits >> (sizeof(Real) * 8 - 1)) != 0;
  // n has P digits, the first standing for 10^(P - 1 - q); a carry into a new place (9.99 to
  // 10.0) moves it one up.
  general.length = P - cut;
  general.exponent = P - 1 - q;
  if (rounded == kPowersOfTen[static_cast<std::size_t>(general.length)]) {
    rounded /= 10;
    ++general.exponent;
  }
  general.digits = rounded;
  return true;
}

/// The general digits by the integer route into `decimal`; false, and `decimal` left as it is, for a
/// value the route does not take.
template <typename Real>
inline bool exact_general_digits_of(Real value, Decimal& decimal) {
  GeneralDigits general;
  if (!exact_general_integer(value, general)) return false;
  decimal.negative = general.negative;
  decimal.exponent = general.exponent;
  put_digits(general.digits, general.length, decimal);
  return true;
}

}  // namespace krv::exact_digits_detail
