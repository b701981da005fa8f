// The general and the masked number form, and reading numbers back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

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
      {1.0 / 3, " .3333333333333333 "},
      {2.0 / 3, " .6666666666666666 "},  // .66666666666666662965... rounds down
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
      {1e23, " 9.999999999999999D+22 "},  // no carry: 9.99999999999999916114D+22
      // three exponent digits
      {std::numeric_limits<double>::max(), " 1.797693134862316D+308 "},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324 "},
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
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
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

struct MaskCase {
  std::string_view mask;
  double value;
  std::string_view text;
};

constexpr MaskCase kMasked[] = {
    // the masks of the set-up program
    {"#", 3, "3"},
    {"###", 5, "  5"},
    {"###", 128, "128"},
    {"###", 0, "  0"},
    {"    ###", 42, "     42"},
    {"     #    ", 7, "     7    "},
    {" #", 3, " 3"},
    {"  ###     ", 35, "   35     "},
    {" ###", 100, " 100"},
    {"######.###", 0.5, "     0.500"},
    {"#######.##", 1234567.891, "1234567.89"},
    {"#######.##", -123456.5, "-123456.50"},
    {"#######.##", 7.125, "      7.13"},   // half away from zero on the shown digits
    {"#######.##", -7.125, "     -7.13"},
    // literal characters after the field stay, also around an overflow
    {"##.## Hz", 1.5, " 1.50 Hz"},
    {"##.## Hz", 123, "% 123  Hz"},
    // a zero before the point only where a position is free after the sign
    {"#.##", 0.25, "0.25"},
    {"#.##", -0.5, "-.50"},
    {"##.##", -0.5, "-0.50"},
    // rounding at the last decimal, and carries into a new digit
    {"#.##", 0.125, "0.13"},
    {"#", 2.5, "3"},
    {"#.###", 0.0004, "0.000"},
    {"#.###", 0.0005, "0.001"},
    {"#.##", 1e-10, "0.00"},
    {"##.##", 9.996, "10.00"},
    {"#.##", 9.996, "% 9.996 "},
    {"##", 99.5, "% 99.5 "},
    // a value that rounds to zero has no sign
    {"#.##", -0.001, "0.00"},
    {"###", -0.4, "  0"},
    // values that do not fit: "%" and the general form
    {"#######.##", 1e7, "% 10000000 "},
    {"#######.##", -1234567.0, "%-1234567 "},
    {"#", 10, "% 10 "},
    {"#", -1, "%-1 "},
    {"###", 1e300, "% 1D+300 "},
};

TEST(masked_form, fills_rounds_and_overflows) {
  for (const auto& c : kMasked) {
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
