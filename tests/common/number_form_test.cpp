// The general and the masked number form, and reading numbers back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

#include "number_form.h"

namespace krv {
namespace {

template <typename Real>
struct GeneralCase {
  Real value;
  std::string_view text;
};

// One table per precision: 16 significant digits and D in double, 7 and E in single. Each table
// runs through the boundaries of fixed notation: the number of digits before the point, the
// place of the last significant digit after it, and roundings that carry into a new digit.
template <typename Real>
struct GeneralTable;

template <>
struct GeneralTable<double> {
  static constexpr GeneralCase<double> rows[] = {
      {0.5, " .5 "},
      {-0.25, "-.25 "},
      {3, " 3 "},
      {1e20, " 1D+20 "},
      {0.0, " 0 "},
      {-0.0, " 0 "},
      {-1234.5, "-1234.5 "},
      {0.1, " .1 "},                  // 16 digits, not the 17 that would show .10000000000000001
      // 16 digits that read back
      {1234.567890123456, " 1234.567890123456 "},
      {3.141592653589793, " 3.141592653589793 "},
      {9.876543210987654, " 9.876543210987654 "},
      // 17 digits needed: rounded to 16
      {0.1 + 0.2, " .3 "},            // .30000000000000004
      {8.2 * 400, " 3280 "},          // a shift in Hz: 3279.9999999999995
      {1.4142135623730951, " 1.414213562373095 "},
      {1.0000000000000002, " 1 "},
      {505.33329219754245, " 505.3332921975424 "},  // the cut-off 5 stands for .448...: rounds down
      // digits before the point: 16 fixed, 17 exponent form
      {1234567890123456.0, " 1234567890123456 "},
      {1e15, " 1000000000000000 "},
      {1e16, " 1D+16 "},
      {12345678901234567.0, " 1.234567890123457D+16 "},
      {-1e16, "-1D+16 "},
      // last significant digit 16 places after the point: fixed; 17: exponent form
      {1e-16, " .0000000000000001 "},  // 9.99999999999999979098D-17 before rounding
      {1.5e-15, " .0000000000000015 "},
      {0.1234567890123456, " .1234567890123456 "},
      {1.5e-16, " 1.5D-16 "},
      {1e-17, " 1D-17 "},
      {-2.5e-20, "-2.5D-20 "},
      {0.0001, " .0001 "},
      // rounding to 16 digits that carries through the digits, into a new place
      {0.3, " .3 "},      // .29999999999999998889...
      {1e-7, " .0000001 "},  // 9.99999999999999954748D-08 before rounding
      {1e23, " 1D+23 "},  // 9.99999999999999916114D+22, but 1D+23 reads back to it
      // three exponent digits
      {std::numeric_limits<double>::max(), " 1.797693134862316D+308 "},
      {std::numeric_limits<double>::denorm_min(), " 5D-324 "},  // 4.94065645841246544D-324
      {-1e-100, "-1D-100 "},
  };
};

template <>
struct GeneralTable<float> {
  static constexpr GeneralCase<float> rows[] = {
      {0.5f, " .5 "},
      {-0.25f, "-.25 "},
      {3.0f, " 3 "},
      {1e20f, " 1E+20 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {0.1f, " .1 "},  // 7 digits: the widened value would show .1000000014901161
      {4.694836f, " 4.694836 "},
      {-1234.5f, "-1234.5 "},
      // digits before the point: 7 fixed, 8 exponent form
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {1e7f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {-16777216.0f, "-1.677722E+07 "},
      // last significant digit 7 places after the point: fixed; 8: exponent form
      {1e-7f, " .0000001 "},
      {0.1234567f, " .1234567 "},
      {1.5e-7f, " 1.5E-07 "},
      {1e-8f, " 1E-08 "},
      {-3.25e-10f, "-3.25E-10 "},
      // rounding to 7 digits, also carrying into a new place
      {0.9999999f, " .9999999 "},  // .99999988079...
      {0.01f, " .01 "},            // .0099999997764...
      {1e-5f, " .00001 "},         // .0000099999997473...
      // the shortest digits have a single 5 beyond the 7th: it stands for less than a half here
      {1.0000005f, " 1 "},                                 // 1.00000047683..., shortest 1.0000005
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},  // 3.40282347E+38, shortest 3.4028235E+38
      {std::numeric_limits<float>::denorm_min(), " 1E-45 "},  // 1.40129846E-45
  };
};

template <typename Real>
class general_form_real : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(general_form_real, Precisions);

TYPED_TEST(general_form_real, boundaries_of_fixed_and_exponent_form) {
  for (const auto& c : GeneralTable<TypeParam>::rows) {
    EXPECT_EQ(general_form(c.value), c.text) << "value " << static_cast<double>(c.value);
  }
}

// Values in both precisions. What a user types shows as typed, not as the rounding of its binary
// value (8.2 is 8.19999999999999928946... as a double); what needs more digits than the
// precision carries is rounded.
struct TypedValue {
  double value;
  float single;
  std::string_view double_text;
  std::string_view single_text;
};

constexpr TypedValue kTypedValues[] = {
    {8.2, 8.2f, " 8.2 ", " 8.2 "},  // not its 16-digit rounding 8.199999999999999
    {-8.2, -8.2f, "-8.2 ", "-8.2 "},
    {0.07, 0.07f, " .07 ", " .07 "},  // not 7.000000000000001D-02
    {-0.07, -0.07f, "-.07 ", "-.07 "},
    {0.1, 0.1f, " .1 ", " .1 "},
    {1.1, 1.1f, " 1.1 ", " 1.1 "},
    {123.45, 123.45f, " 123.45 ", " 123.45 "},
    {400.13, 400.13f, " 400.13 ", " 400.13 "},
    {12345.67, 12345.67f, " 12345.67 ", " 12345.67 "},
    {2.675, 2.675f, " 2.675 ", " 2.675 "},
    // more digits than a float carries
    {1.0 / 3, 1.0f / 3, " .3333333333333333 ", " .3333333 "},  // float: shortest .33333334
    {2.0 / 3, 2.0f / 3, " .6666666666666666 ", " .6666667 "},
    // fixed in double, exponent form in single
    {1.5e-8, 1.5e-8f, " .000000015 ", " 1.5E-08 "},
    {2.5e10, 2.5e10f, " 25000000000 ", " 2.5E+10 "},
    {-2.5e10, -2.5e10f, "-25000000000 ", "-2.5E+10 "},
    // exponent form in both
    {6.02e23, 6.02e23f, " 6.02D+23 ", " 6.02E+23 "},
    {-1.25e-20, -1.25e-20f, "-1.25D-20 ", "-1.25E-20 "},
    {1e-30, 1e-30f, " 1D-30 ", " 1E-30 "},
};

template <typename Real>
Real value_in(const TypedValue& c) {
  if constexpr (std::is_same_v<Real, float>) return c.single;
  else return c.value;
}

template <typename Real>
std::string_view text_in(const TypedValue& c) {
  if constexpr (std::is_same_v<Real, float>) return c.single_text;
  else return c.double_text;
}

TYPED_TEST(general_form_real, typed_values_show_as_typed_others_rounded) {
  for (const auto& c : kTypedValues) {
    const TypeParam value = value_in<TypeParam>(c);
    EXPECT_EQ(general_form(value), text_in<TypeParam>(c)) << "value " << static_cast<double>(value);
    std::string line = "x";
    append_general_form(line, value);
    EXPECT_EQ(line, "x" + std::string(text_in<TypeParam>(c)));
  }
}

// ---- the general form over millions of values, against the C library's own conversions ----

template <typename Real>
struct Precision;

template <>
struct Precision<double> {
  static constexpr int digits = 16;
  static constexpr char letter = 'D';
  static double read(const char* text) { return std::strtod(text, nullptr); }
  static std::optional<double> parse(std::string_view text) { return parse_number(text); }
};

template <>
struct Precision<float> {
  static constexpr int digits = 7;
  static constexpr char letter = 'E';
  static float read(const char* text) { return std::strtof(text, nullptr); }
  static std::optional<float> parse(std::string_view text) { return parse_single(text); }
};

/// The value rounded to `significant` digits by printf ("d.ddde+XX"); a float widens exactly.
template <typename Real>
std::string printf_rounding(Real value, int significant) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, static_cast<double>(value));
  return text;
}

/// The significant digits of a number's text (".0025", "1.5D-07", "3.28e+03") and the power of
/// ten of the first one.
struct Significant {
  std::string digits;
  int exponent = 0;
  bool operator==(const Significant&) const = default;
};

Significant significant_of(std::string_view text) {
  Significant s;
  int before_point = 0;
  bool point = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  for (; i < text.size() && std::string_view("eEdD").find(text[i]) == std::string_view::npos; ++i) {
    if (text[i] == '.') {
      point = true;
    } else if (s.digits.empty() && text[i] == '0') {
      if (point) --before_point;  // a zero after the point moves the first digit down
    } else {
      s.digits += text[i];
      if (!point) ++before_point;
    }
  }
  while (!s.digits.empty() && s.digits.back() == '0') s.digits.pop_back();
  const int power = i < text.size() ? std::atoi(std::string(text.substr(i + 1)).c_str()) : 0;
  s.exponent = before_point - 1 + power;
  return s;
}

/// True when some decimal of `significant` digits reads back to the value. Of those, the ones
/// nearest to it from below and from above are the likeliest; the value's neighbours lie equally
/// far on either side (so the nearest decimal of all will do) except for a power of two.
template <typename Real>
bool some_decimal_reads_back(Real value, int significant) {
  const std::string rounding = printf_rounding(value, significant);
  if (Precision<Real>::read(rounding.c_str()) == value) return true;
  int power_of_two = 0;
  if (std::fabs(std::frexp(value, &power_of_two)) != Real(0.5)) return false;
  // "-d.ddde+XX" as the integer dddd times 10^(XX - significant + 1), one unit down and up.
  std::string digits = rounding.substr(0, rounding.find('e'));
  std::erase(digits, '.');
  const long long nearest = std::atoll(digits.c_str());  // with its sign
  const int scale = std::atoi(rounding.c_str() + rounding.find('e') + 1) - significant + 1;
  for (const long long other : {nearest - 1, nearest + 1}) {
    const std::string text = std::to_string(other) + "e" + std::to_string(scale);
    if (Precision<Real>::read(text.c_str()) == value) return true;
  }
  return false;
}

/// Empty when the general form of a finite non-zero value keeps its rules, else what is wrong.
template <typename Real>
std::string general_form_fault(Real value) {
  constexpr int p = Precision<Real>::digits;
  std::string written;
  append_general_form(written, value);
  const auto fault = [&](std::string_view what) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.17g", static_cast<double>(value));
    return std::string(what) + ": " + shown + " written as \"" + written + "\"\n";
  };
  if (written.size() < 3 || written.back() != ' ' || written.front() != (std::signbit(value) ? '-' : ' ')) {
    return fault("sign or blanks");
  }
  const std::string_view number = std::string_view(written).substr(1, written.size() - 2);  // unsigned
  const std::string_view field =
      std::signbit(value) ? std::string_view(written).substr(0, written.size() - 1) : number;  // signed
  const Significant shown = significant_of(number);

  const std::string rounding = printf_rounding(value, p);
  if (some_decimal_reads_back(value, p)) {
    // At most p digits read back: the shortest of them, read back exactly by our own reader.
    const std::optional<Real> read_back = Precision<Real>::parse(field);
    if (!read_back || *read_back != value) return fault("does not read back");
    const int count = static_cast<int>(shown.digits.size());
    if (count > 1 && some_decimal_reads_back(value, count - 1)) {
      return fault("not the shortest digits");
    }
  } else if (shown != significant_of(rounding)) {
    return fault("not the rounding to " + std::to_string(p) + " digits, " + rounding);
  }

  const int before_point = shown.exponent + 1;
  const int after_point = static_cast<int>(shown.digits.size()) - 1 - shown.exponent;
  const bool fixed = before_point <= p && after_point <= p;
  const std::size_t letter = number.find(Precision<Real>::letter);
  if (fixed != (letter == std::string_view::npos)) return fault("fixed or exponent form");
  if (fixed && before_point <= 0 && number.front() != '.') return fault("a digit before the point");
  if (!fixed) {
    const std::string_view exponent = number.substr(letter + 1);
    if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-')) return fault("exponent layout");
  }
  return "";
}

/// A decimal as typed: 1 to `max_digits` digits times a power of ten up to `max_power`.
template <typename Real>
Real typed_decimal(std::mt19937_64& random, int max_digits, int max_power) {
  std::uniform_int_distribution<int> count(1, max_digits), digit(0, 9), power(-max_power, max_power);
  std::string text = std::to_string(1 + digit(random) % 9);
  for (int n = count(random); n > 1; --n) text += static_cast<char>('0' + digit(random));
  text += "e" + std::to_string(power(random));
  return Precision<Real>::read(text.c_str());
}

template <typename Real>
Real random_bits(std::mt19937_64& random) {
  using Bits = std::conditional_t<std::is_same_v<Real, float>, std::uint32_t, std::uint64_t>;
  for (;;) {
    const Real value = std::bit_cast<Real>(static_cast<Bits>(random()));
    if (std::isfinite(value) && value != 0) return value;
  }
}

TYPED_TEST(general_form_real, shortest_digits_read_back_else_the_rounding) {
  using Real = TypeParam;
  constexpr int p = Precision<Real>::digits;
  std::mt19937_64 random(20240607);
  int faults = 0;
  std::string first_faults;
  const auto check = [&](Real value) {
    for (const Real v : {value, -value}) {
      const std::string fault = general_form_fault(v);
      if (!fault.empty() && ++faults <= 10) first_faults += fault;
    }
  };
  // Every power of two: the one place where the neighbours of a value are not equally far.
  for (Real v = std::numeric_limits<Real>::denorm_min(); std::isfinite(v); v *= 2) check(v);
  // Any bit pattern: nearly all need every digit.
  for (int i = 0; i < 500'000; ++i) check(random_bits<Real>(random));
  // Short decimals as typed, and their neighbours, which need all or nearly all digits.
  for (int i = 0; i < 250'000; ++i) {
    const Real typed = typed_decimal<Real>(random, p + 1, std::is_same_v<Real, float> ? 20 : 40);
    check(typed);
    check(std::nextafter(typed, Real(0)));
    check(std::nextafter(typed, std::numeric_limits<Real>::max()));
  }
  EXPECT_EQ(faults, 0) << first_faults;
}

TEST(general_form, integers_are_plain_digits) {
  EXPECT_EQ(general_form(0), " 0 ");
  EXPECT_EQ(general_form(7), " 7 ");
  EXPECT_EQ(general_form(-7), "-7 ");
  EXPECT_EQ(general_form(std::int16_t{32767}), " 32767 ");
  EXPECT_EQ(general_form(std::int16_t{-32768}), "-32768 ");
  EXPECT_EQ(general_form(std::numeric_limits<int>::min()), "-2147483648 ");
}

TEST(general_form, number_separates_the_texts_of_a_line) {
  EXPECT_EQ("Entry of" + general_form(3) + "coupling constants for", "Entry of 3 coupling constants for");
}

// Masks in both precisions: the same text for the double and the float of one typed value.
struct MaskCase {
  std::string_view mask;
  double value;
  float single;
  std::string_view text;
};

constexpr MaskCase kMasked[] = {
    // the masks of the set-up program
    {"#", 3, 3.0f, "3"},
    {"###", 5, 5.0f, "  5"},
    {"###", 128, 128.0f, "128"},
    {"###", 0, 0.0f, "  0"},
    {"    ###", 42, 42.0f, "     42"},
    {"     #    ", 7, 7.0f, "     7    "},
    {" #", 3, 3.0f, " 3"},
    {"  ###     ", 35, 35.0f, "   35     "},
    {" ###", 100, 100.0f, " 100"},
    {"######.###", 0.5, 0.5f, "     0.500"},
    {"#######.##", -123456.5, -123456.5f, "-123456.50"},
    {"#######.##", 7.125, 7.125f, "      7.13"},   // half away from zero on the shown digits
    {"#######.##", -7.125, -7.125f, "     -7.13"},
    // literal characters after the field stay, also around an overflow
    {"##.## Hz", 1.5, 1.5f, " 1.50 Hz"},
    {"##.## Hz", 123, 123.0f, "% 123  Hz"},
    // a zero before the point only where a position is free after the sign
    {"#.##", 0.25, 0.25f, "0.25"},
    {"#.##", -0.5, -0.5f, "-.50"},
    {"##.##", -0.5, -0.5f, "-0.50"},
    // rounding at the last decimal, and carries into a new digit
    {"#.##", 0.125, 0.125f, "0.13"},
    {"#", 2.5, 2.5f, "3"},
    {"#.###", 0.0004, 0.0004f, "0.000"},
    {"#.###", 0.0005, 0.0005f, "0.001"},
    {"#.##", 1e-10, 1e-10f, "0.00"},
    {"##.##", 9.996, 9.996f, "10.00"},
    {"#.##", 9.996, 9.996f, "% 9.996 "},
    {"##", 99.5, 99.5f, "% 99.5 "},
    // the binary value lies below the half (2.67499999999999982 and 2.67499995 for the float),
    // the digits shown do not
    {"##.##", 2.675, 2.675f, " 2.68"},
    {"##.##", -2.675, -2.675f, "-2.68"},
    {"#.##", 1.005, 1.005f, "1.01"},
    {"#.#", 0.35, 0.35f, "0.4"},
    // a value that rounds to zero has no sign
    {"#.##", -0.001, -0.001f, "0.00"},
    {"###", -0.4, -0.4f, "  0"},
    // values that do not fit: "%" and the general form
    {"#######.##", -1234567.0, -1234567.0f, "%-1234567 "},
    {"#", 10, 10.0f, "% 10 "},
    {"#", -1, -1.0f, "%-1 "},
};

template <typename Real>
Real value_in(const MaskCase& c) {
  if constexpr (std::is_same_v<Real, float>) return c.single;
  else return c.value;
}

// What belongs to one precision: its digits and its exponent letter after "%".
template <typename Real>
struct MaskOf {
  std::string_view mask;
  Real value;
  std::string_view text;
};

template <typename Real>
struct MaskTable;

template <>
struct MaskTable<double> {
  static constexpr MaskOf<double> rows[] = {
      {"#######.##", 1234567.891, "1234567.89"},
      {"#######.##", 1e7, "% 10000000 "},
      {"###", 1e300, "% 1D+300 "},
  };
};

template <>
struct MaskTable<float> {
  static constexpr MaskOf<float> rows[] = {
      {"#######.##", 1234567.891f, "1234568.00"},  // 1234567.875 as a float, shown with 7 digits
      {"#######.##", 1e7f, "% 1E+07 "},
      {"#######.##", -16777216.0f, "%-1.677722E+07 "},
      {"###", 1e30f, "% 1E+30 "},
      {"##.##", std::numeric_limits<float>::max(), "% 3.402823E+38 "},
  };
};

template <typename Real>
class masked_form_real : public ::testing::Test {};
TYPED_TEST_SUITE(masked_form_real, Precisions);

TYPED_TEST(masked_form_real, fills_rounds_and_overflows) {
  for (const auto& c : kMasked) {
    const TypeParam value = value_in<TypeParam>(c);
    EXPECT_EQ(masked_form(c.mask, value), c.text) << "mask \"" << c.mask << "\" value " << value;
  }
  for (const auto& c : MaskTable<TypeParam>::rows) {
    EXPECT_EQ(masked_form(c.mask, c.value), c.text) << "mask \"" << c.mask << "\" value " << c.value;
  }
}

struct ParseCase {
  std::string_view field;
  std::optional<double> value;
};

constexpr ParseCase kParse[] = {
    {"1", 1.0},
    {"-2.5", -2.5},
    {"+.5", 0.5},
    {"5.", 5.0},
    {"007", 7.0},
    {"1D+20", 1e20},
    {"1d-3", 0.001},
    {"-1.5E5", -1.5e5},
    {"2.5e+3", 2500.0},
    {".5e1", 5.0},
    {"1.0000000000000002", 1.0000000000000002},  // read in double precision
    {"0.1", 0.1},
    {"1e-400", 0.0},  // underflow reads as zero
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {".", std::nullopt},
    {"-.", std::nullopt},
    {"1.2.3", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"e5", std::nullopt},
    {".e5", std::nullopt},
    {"1D2.5", std::nullopt},
    {" 1", std::nullopt},
    {"1 ", std::nullopt},
    {"1,5", std::nullopt},
    {"--1", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x10", std::nullopt},
    {"abc", std::nullopt},
    {"1e999", std::nullopt},  // overflow
    {"-1e999", std::nullopt},
};

TEST(parse_number, whole_field_or_nothing) {
  for (const auto& c : kParse) EXPECT_EQ(parse_number(c.field), c.value) << "field \"" << c.field << "\"";
}

TEST(parse_number, underflow_keeps_the_sign_of_zero) {
  EXPECT_TRUE(std::signbit(parse_number("-1e-400").value()));
  EXPECT_TRUE(std::signbit(parse_number("-0.0000000000000000000000000000001e-380").value()));
  EXPECT_EQ(parse_number("10000000000000000000000000000000000000000e-400"), 0.0);
  EXPECT_EQ(parse_number("0.00000000000000000000000000000000000001e350"), std::nullopt);
}

struct SingleCase {
  std::string_view field;
  std::optional<float> value;
};

const SingleCase kParseSingle[] = {
    {"0.1", 0.1f},
    {"-2.5D+3", -2500.0f},
    {"1d-3", 0.001f},
    {"16777217", 16777216.0f},  // halfway between two floats: to the even one
    // just above the half between 1 and the next float: a detour through double would stop at
    // the half and then round to 1
    {"1.0000000596046447753906251", std::nextafter(1.0f, 2.0f)},
    {"3.4028235E+38", std::numeric_limits<float>::max()},
    {"-3.4028235E+38", -std::numeric_limits<float>::max()},
    {"3.4028236E+38", std::nullopt},  // beyond the half step above the largest float
    {"1E+39", std::nullopt},
    {"-1D+39", std::nullopt},
    {"1e999", std::nullopt},
    {"1E-45", std::numeric_limits<float>::denorm_min()},
    {"1E-50", 0.0f},
    {"1e-400", 0.0f},
    {"", std::nullopt},
    {".", std::nullopt},
    {"1e", std::nullopt},
    {"1D2.5", std::nullopt},
    {" 1", std::nullopt},
    {"inf", std::nullopt},
    {"abc", std::nullopt},
};

TEST(parse_single, nearest_float_or_nothing) {
  for (const auto& c : kParseSingle) EXPECT_EQ(parse_single(c.field), c.value) << "field \"" << c.field << "\"";
}

TEST(parse_single, underflow_keeps_the_sign_of_zero) {
  EXPECT_TRUE(std::signbit(parse_single("-1E-50").value()));
  EXPECT_FALSE(std::signbit(parse_single("1E-50").value()));
}

TEST(leading_value, longest_leading_number) {
  struct Case {
    std::string_view text;
    double value;
  };
  const Case cases[] = {
      {"1.5x", 1.5}, {"abc", 0}, {"-2e", -2}, {"-2e+", -2}, {"  42", 42}, {"", 0}, {"   ", 0},
      {"3e2y", 300}, {"1.2.3", 1.2}, {"-", 0}, {"+.5d-1z", 0.05}, {".e5", 0}, {"7 8", 7}, {"1,5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_value(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(to_int16, rounds_half_away_from_zero_within_range) {
  struct Case {
    double value;
    std::optional<std::int16_t> integer;
  };
  const Case cases[] = {
      {0, 0},
      {2.5, 3},
      {-2.5, -3},
      {2.49, 2},
      {-0.4, 0},
      {32767, 32767},
      {32767.4, 32767},
      {32767.5, std::nullopt},
      {-32768, -32768},
      {-32768.4, -32768},
      {-32768.5, std::nullopt},
      {1e10, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(to_int16(c.value), c.integer) << "value " << c.value;
}

}  // namespace
}  // namespace krv
