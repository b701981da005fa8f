// The quick ways of writing and reading numbers against the library conversions they stand in
// for: the general digits by integer arithmetic against std::to_chars, and the quick reading of
// a field against std::from_chars, over millions of values of every kind the data files hold and
// of kinds they do not.
//
// KRV_DIGITS_MILLIONS (environment) multiplies the counts, for a longer run by hand; with
// KRV_ALL_FLOATS=1 every float the integer route takes is compared (about a billion).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

#include "decimal_digits.h"
#include "decimal_field.h"
#include "number_form.h"

namespace krv {
namespace {

long scale() {
  const char* text = std::getenv("KRV_DIGITS_MILLIONS");
  const long millions = text ? std::atol(text) : 0;
  return millions > 0 ? millions : 1;
}

std::string shown(const Decimal& d) {
  return std::string(d.negative ? "-" : "") + std::string(d.digits()) + " e" + std::to_string(d.exponent);
}

bool same_digits(const Decimal& a, const Decimal& b) {
  return a.negative == b.negative && a.exponent == b.exponent && a.digits() == b.digits();
}

/// Compares the two routes for one value; counts what the integer route answered.
struct DigitsCheck {
  long taken = 0;
  long left = 0;
  long faults = 0;
  std::string first_faults;

  template <typename Real>
  void operator()(Real value) {
    if (!std::isfinite(value) || value == 0) return;
    const std::optional<Decimal> exact = exact_general_digits(value);
    if (!exact) {
      ++left;
      return;
    }
    ++taken;
    const Decimal library = library_general_digits(value);
    if (!same_digits(*exact, library) && ++faults <= 10) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
      first_faults += std::string(text) + ": " + shown(*exact) + " against " + shown(library) + "\n";
    }
  }
};

template <typename Real>
using BitsOf = std::conditional_t<std::is_same_v<Real, float>, std::uint32_t, std::uint64_t>;

/// A decimal of 1 to `max_digits` digits times 10^power, read by the library.
template <typename Real>
Real decimal_value(std::mt19937_64& random, int max_digits, int min_power, int max_power) {
  std::uniform_int_distribution<int> count(1, max_digits), digit(0, 9), power(min_power, max_power);
  std::string text = std::to_string(1 + digit(random) % 9);
  for (int n = count(random); n > 1; --n) text += static_cast<char>('0' + digit(random));
  text += "e" + std::to_string(power(random));
  Real value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

template <typename Real>
Real neighbour(Real value, int steps) {
  auto bits = std::bit_cast<BitsOf<Real>>(value);
  bits = static_cast<BitsOf<Real>>(bits + static_cast<BitsOf<Real>>(steps));
  return std::bit_cast<Real>(bits);
}

template <typename Real>
class general_digits_routes : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(general_digits_routes, Precisions);

TYPED_TEST(general_digits_routes, integer_route_gives_the_library_digits) {
  using Real = TypeParam;
  constexpr bool single = std::is_same_v<Real, float>;
  const long n = 400'000 * scale();
  std::mt19937_64 random(20240611);
  DigitsCheck check;      // values of every kind
  DigitsCheck data_kind;  // values of the kinds the data files hold, which the route is for
  const auto with_neighbours = [&](Real value, int steps) {
    for (int s = -steps; s <= steps; ++s) check(neighbour(value, s));
  };

  // Any bit pattern, and any magnitude from 1e-20 up to the largest the route takes (1e15, 1e6).
  for (long i = 0; i < n; ++i) check(std::bit_cast<Real>(static_cast<BitsOf<Real>>(random())));
  std::uniform_real_distribution<double> log_magnitude(-20, single ? 6 : 15);
  for (long i = 0; i < n; ++i) data_kind(static_cast<Real>((i % 2 ? -1 : 1) * std::pow(10.0, log_magnitude(random))));
  // What the data files hold: eigenvector components and intensities in (-1, 1), frequencies of
  // a few thousand hertz, transition codes u + l/1000 with the fraction formed in single precision.
  std::uniform_real_distribution<double> component(-1, 1), frequency(-5000, 5000);
  for (long i = 0; i < n; ++i) {
    data_kind(static_cast<Real>(component(random)));
    data_kind(static_cast<Real>(component(random) * component(random) * component(random)));
    data_kind(static_cast<Real>(frequency(random)));
  }
  for (int u = 1; u <= 128; ++u) {
    for (int l = 1; l < u; ++l) data_kind(static_cast<Real>(u + static_cast<double>(static_cast<float>(l) / 1000.0f)));
  }
  // Decimals as typed, of every length up to one beyond the digits shown, and their neighbours:
  // the shortest digits, the roundings that carry (9.9999 to 10), and the digits just beyond.
  for (long i = 0; i < n / 4; ++i) {
    with_neighbours(decimal_value<Real>(random, single ? 9 : 17, single ? -30 : -22, single ? 7 : 16), 3);
  }
  // Powers of ten, exactly and as near as the format allows, with their neighbours.
  for (int power = single ? -30 : -22; power <= (single ? 7 : 16); ++power) {
    const std::string text = "1e" + std::to_string(power);
    Real value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    with_neighbours(value, 100);
  }
  // Exact halves in the rounding: integers and half-integers near the largest the format
  // writes out in full, and small multiples of a power of two.
  const double top = single ? 1e7 : 1e15;
  for (long i = 0; i < n / 10; ++i) {
    const double whole = std::floor(top * (1 + 9 * component(random) * component(random)));
    check(static_cast<Real>(whole));
    check(static_cast<Real>(whole + 0.5));
    check(static_cast<Real>(std::ldexp(static_cast<double>(random() % 100'000), -static_cast<int>(random() % 60))));
  }

  EXPECT_EQ(check.faults, 0) << check.first_faults;
  EXPECT_EQ(data_kind.faults, 0) << data_kind.first_faults;
  // The integer route must in fact answer for nearly all of the values it is for; a route that
  // answers nothing would pass the comparisons above.
  EXPECT_GT(data_kind.taken, 100 * data_kind.left) << data_kind.taken << " taken, " << data_kind.left << " left";
  EXPECT_GT(check.taken, check.left) << check.taken << " taken, " << check.left << " left";
}

TYPED_TEST(general_digits_routes, general_form_takes_either_route_alike) {
  // Values the integer route leaves to the library still come out whole: the largest and
  // smallest magnitudes, subnormals, powers of two.
  using Real = TypeParam;
  using Limits = std::numeric_limits<Real>;
  for (const Real value : {Limits::max(), Limits::min(), Limits::denorm_min(), Real(0.5), Real(1024), Real(1e30),
                           Real(3e-30), Real(-7e-25)}) {
    EXPECT_TRUE(same_digits(general_digits(value), library_general_digits(value))) << static_cast<double>(value);
  }
  EXPECT_FALSE(exact_general_digits(Real(0.5)));           // a power of two
  EXPECT_FALSE(exact_general_digits(Limits::denorm_min()));  // a subnormal
  EXPECT_TRUE(exact_general_digits(Real(0.1)));
}

TEST(general_digits_routes, every_float_the_integer_route_takes) {
  if (std::getenv("KRV_ALL_FLOATS") == nullptr) GTEST_SKIP() << "set KRV_ALL_FLOATS=1 for about a billion floats";
  DigitsCheck check;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 31); ++bits) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (exact_general_digits(value)) check(value);
  }
  EXPECT_EQ(check.faults, 0) << check.first_faults;
  std::printf("%ld floats compared\n", check.taken);
}

// ---- reading ----

/// The library's value of a field (exponent letter D as E), if it reads as a whole.
template <typename Real>
std::optional<Real> library_value(std::string_view field) {
  std::string text(field);
  for (char& c : text) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  const bool negative = !text.empty() && text[0] == '-';
  const char* begin = text.data() + (!text.empty() && (text[0] == '-' || text[0] == '+'));
  Real value = 0;
  const auto result = std::from_chars(begin, text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

struct ReadCheck {
  long taken = 0;
  long left = 0;
  long faults = 0;
  std::string first_faults;

  /// Both ways of the quick reader: the field alone (a character at a time) and within a text
  /// that has room around it (the digit runs converted 16 characters at a time).
  template <typename Real>
  void one(std::string_view field) {
    const std::optional<Real> library = library_value<Real>(field);
    const std::string text = std::string(16, ' ') + std::string(field) + std::string(64, ' ');
    for (const bool within_text : {false, true}) {
      const char* const begin = within_text ? text.data() + 16 : field.data();
      const char* const start = within_text ? text.data() : field.data();
      const char* const end = within_text ? text.data() + text.size() : field.data() + field.size();
      DecimalField scanned;
      std::optional<Real> quick;
      if (scan_decimal(start, begin, end, scanned) && scanned.length == field.size()) {
        Real value = 0;
        bool exact;
        if constexpr (std::is_same_v<Real, float>) {
          exact = exact_single(scanned, value);
        } else {
          exact = exact_double(scanned, value);
        }
        if (exact) quick = value;
      }
      if (!quick) {
        ++left;
        continue;
      }
      ++taken;
      if ((!library || std::bit_cast<BitsOf<Real>>(*quick) != std::bit_cast<BitsOf<Real>>(*library)) &&
          ++faults <= 10) {
        first_faults += std::string(field) + (within_text ? " (within a text)\n" : "\n");
      }
    }
  }
  void operator()(std::string_view field) {
    one<double>(field);
    one<float>(field);
  }
};

TEST(quick_reading, gives_the_library_value) {
  const long n = 300'000 * scale();
  std::mt19937_64 random(20240612);
  ReadCheck check;      // fields of every kind
  ReadCheck data_kind;  // the general form of values of the kinds the data files hold
  // The general form of values of every kind.
  std::uniform_real_distribution<double> component(-1, 1), log_magnitude(-30, 16);
  const auto written = [&](double value, ReadCheck& into) {
    char text[kLongestGeneralForm];
    char* end = write_general_form(value, text);
    into(std::string_view(text + (value >= 0), static_cast<std::size_t>(end - 1 - text) - (value >= 0)));
    end = write_general_form(static_cast<float>(value), text);
    into(std::string_view(text + (value >= 0), static_cast<std::size_t>(end - 1 - text) - (value >= 0)));
  };
  for (long i = 0; i < n; ++i) {
    written(component(random), data_kind);
    written(component(random) * component(random) * component(random) * 1e-6, data_kind);
    written(std::pow(10.0, log_magnitude(random)) * (i % 2 ? -1 : 1), check);
    written(std::bit_cast<double>(random()), check);
  }
  // Digit strings of every length up to 19 and far beyond, with and without a point, with exponent
  // letters of both cases and exponents of every size the quick reader takes.
  for (long i = 0; i < n; ++i) {
    std::string text = i % 3 == 0 ? "-" : i % 3 == 1 ? "+" : "";
    const int digits = 1 + static_cast<int>(random() % 40);  // beyond the 32 characters looked at at once
    const int point = static_cast<int>(random() % (digits + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 != 0) {
      text += "EeDd"[random() % 4];
      if (random() % 2) text += random() % 2 ? '-' : '+';
      text += std::to_string(random() % 60);
    }
    check(text);
  }
  // Mantissas around 2^53 and 2^63, and halves between neighbouring doubles and floats.
  for (long i = 0; i < n / 10; ++i) {
    const std::uint64_t mantissa = (std::uint64_t{1} << (53 + random() % 11)) + random() % 4096 - 2048;
    check(std::to_string(mantissa) + "e-" + std::to_string(random() % 45));
    // Decimals of 17 to 19 digits as near as they come to the point half-way between two
    // neighbouring doubles, or two floats, on either side of it.
    const double value = std::pow(10.0, log_magnitude(random));
    const long double half_double =
        static_cast<long double>(value) + (static_cast<long double>(std::nextafter(value, 2 * value)) - value) / 2;
    const auto single = static_cast<float>(value);
    const double half_float = (static_cast<double>(single) + static_cast<double>(std::nextafter(single, 2 * single))) / 2;
    for (const int digits : {16, 17, 18}) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*Le", digits, half_double);
      check(text);
      std::snprintf(text, sizeof text, "%.*e", digits, half_float);
      check(text);
    }
    // A few dozen units of a double's last place from the half-way point between two floats:
    // where the single-precision reader goes from leaving the field to taking it.
    const int units = static_cast<int>(random() % 64) - 32;
    char text[64];
    std::snprintf(text, sizeof text, "%.18e", neighbour(half_float, units));
    check(text);
  }

  EXPECT_EQ(check.faults, 0) << check.first_faults;
  EXPECT_EQ(data_kind.faults, 0) << data_kind.first_faults;
  // The quick reader must in fact take nearly all of the fields it is for, and many others; one
  // that takes nothing would pass the comparisons above.
  EXPECT_GT(data_kind.taken, 100 * data_kind.left) << data_kind.taken << " taken, " << data_kind.left << " left";
  EXPECT_GT(check.taken, check.left) << check.taken << " taken, " << check.left << " left";
}

TEST(quick_reading, takes_the_field_syntax_and_leaves_the_rest) {
  struct Case {
    std::string_view text;
    std::size_t length;  // 0: not taken
  };
  constexpr Case kCases[] = {
      {"1.5", 3},       {"-.25", 4},        {"+3.", 3},        {"1D+20", 5},     {"2.5d-3", 6},
      {"7E3", 3},       {"1.5,2", 3},       {"1.5 x", 3},      {"0", 1},         {"-0", 2},
      {".", 0},         {"-", 0},           {"", 0},           {"e5", 0},        {"2e", 0},
      {"2e+", 0},       {"1e12345", 0},     {"12345678901234567890", 0},  // 20 digits
      {"1234567890123456789", 19},
  };
  for (const Case& c : kCases) {
    DecimalField field;
    const bool taken = scan_decimal(c.text.data(), c.text.data(), c.text.data() + c.text.size(), field);
    EXPECT_EQ(taken ? field.length : 0, c.length) << c.text;
    // The same within a text with room around it, followed by a blank.
    const std::string text = std::string(16, ' ') + std::string(c.text) + std::string(64, ' ');
    const bool taken_within = scan_decimal(text.data(), text.data() + 16, text.data() + text.size(), field);
    EXPECT_EQ(taken_within ? field.length : 0, c.length) << c.text << " within a text";
  }
  // The sign of zero is kept; what the quick reader leaves, the full reader still reads.
  EXPECT_TRUE(std::signbit(*parse_number("-0")));
  EXPECT_TRUE(std::signbit(*parse_single("-0.0")));
  EXPECT_EQ(parse_number("1e-320"), 1e-320);                  // subnormal
  EXPECT_EQ(parse_number("123456789012345678901234"), 123456789012345678901234.0);
  EXPECT_EQ(parse_single("3.4028235E38"), std::numeric_limits<float>::max());
  EXPECT_EQ(parse_single("1e-40"), 1e-40f);
}

}  // namespace
}  // namespace krv
