// number_form.cpp -- the general and the masked number form, and reading numbers back
//
// Both forms start from exact decimal digits (decimal_digits.h: integer arithmetic, or
// std::to_chars; no locale): the shortest that read back to the value, or the value correctly
// rounded; only the layout of those digits is the suite's own. A field is read the quick exact
// way of decimal_field.h where that applies, else through std::from_chars.
#include "number_form.h"

#include "decimal_digits.h"
#include "decimal_digits_exact.h"
#include "decimal_field.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace krv {

namespace {

/// The exponent of exponent notation after its letter: "+20", "-07", "+308".
char* exponent_digits(int exponent, char* out) {
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

/// The layout of the general form: a value's digits held as 16 characters in a vector ('0' after
/// the last of the `count` significant ones), in fixed notation when the value has at most
/// `significant` digits before the point and its last significant digit lies at most
/// `significant` places after it, without a digit in front of the point when the magnitude is
/// below 1 and without a point when there is no fraction ("1234.5", ".0025", "300"), otherwise in
/// exponent notation ("1D+20", "1.5E-07", "1.797693134862316D+308"). The text is put together in
/// the register and stored whole, so that no digit is read back from memory. Stores may reach 33
/// characters from `out`; returns the end of the text.
[[gnu::always_inline]] inline char* register_notation(__m128i digits, int count, int exponent, int significant,
                                                   char exponent_letter, char* out) {
  // The characters with a point after the first `point` digits: those before it as they are,
  // the point, then the digits moved up by one place. The sixteenth digit goes one beyond the
  // vector: a first store one place up leaves it there.
  const auto with_point = [&](int point) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i place = _mm_set1_epi8(static_cast<char>(point));
    const __m128i before = _mm_cmplt_epi8(index, place);
    const __m128i at = _mm_cmpeq_epi8(index, place);
    const __m128i moved = _mm_slli_si128(digits, 1);
    const __m128i text = _mm_or_si128(_mm_and_si128(before, digits),
                                      _mm_or_si128(_mm_and_si128(at, _mm_set1_epi8('.')),
                                                   _mm_andnot_si128(_mm_or_si128(before, at), moved)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), digits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
  };
  const int before_point = exponent + 1;
  const int after_point = count - 1 - exponent;
  if (before_point <= significant && after_point <= significant) {
    if (before_point <= 0) {  // ".0025": the point, the zeros, the digits
      *out = '.';
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), _mm_set1_epi8('0'));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 - before_point), digits);
      return out + 1 - before_point + count;
    }
    if (before_point >= count) {  // "300": the zeros after the digits are in the vector
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
      return out + before_point;
    }
    with_point(before_point);  // "1234.5"
    return out + count + 1;
  }
  with_point(1);  // "1.5E-07", or "1E+20", where the point is written over
  out += count > 1 ? count + 1 : 1;
  *out++ = exponent_letter;
  return exponent_digits(exponent, out);
}

/// The digits of the library route as the layout takes them: 16 characters, '0' after the last
/// of its count (16 at most, as the general form shows no more).
__m128i digit_vector(const Decimal& decimal) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i beyond = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(decimal.count - 1)));
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(decimal.digit_buffer));
  return _mm_or_si128(_mm_andnot_si128(beyond, digits), _mm_and_si128(beyond, _mm_set1_epi8('0')));
}

/// The sign, the digits laid out, a blank.
[[gnu::always_inline]] inline char* signed_notation(bool negative, __m128i digits, int count, int exponent,
                                                    int significant, char exponent_letter, char* out) {
  *out++ = negative ? '-' : ' ';
  out = register_notation(digits, count, exponent, significant, exponent_letter, out);
  *out++ = ' ';
  return out;
}

/// Writes a blank or a minus sign, the number, a blank into `out` (room for kLongestGeneralForm
/// characters); returns the end.
template <typename Real>
char* write_general_form_of(Real value, int significant, char exponent_letter, char* out) {
  // The integer route compiled in here: a calculation writes its numbers through this function.
  if (exact_digits_detail::GeneralDigits general; exact_digits_detail::exact_general_integer(value, general)) {
    int count;
    const __m128i digits = exact_digits_detail::digit_characters(general.digits, general.length, count);
    return signed_notation(general.negative, digits, count, general.exponent, significant, exponent_letter, out);
  }
  if (value == 0) return std::copy_n(" 0 ", 3, out);  // also -0: no sign on zero
  if (!std::isfinite(value)) {
    // Never written by the suite: every result is checked before it is stored.
    *out++ = std::signbit(value) ? '-' : ' ';
    out = std::copy_n(std::isnan(value) ? "NAN" : "INF", 3, out);
    *out++ = ' ';
    return out;
  }
  const Decimal decimal = library_general_digits(value);
  return signed_notation(decimal.negative, digit_vector(decimal), decimal.count, decimal.exponent, significant,
                         exponent_letter, out);
}

template <typename Real>
std::string general_form_of(Real value, int significant, char exponent_letter) {
  char buffer[kLongestGeneralForm];
  char* const end = write_general_form_of(value, significant, exponent_letter, buffer);
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

template <typename Real>
void append_general_form_of(std::string& text, Real value, int significant, char exponent_letter) {
  char buffer[kLongestGeneralForm];
  char* const end = write_general_form_of(value, significant, exponent_letter, buffer);
  text.append(buffer, static_cast<std::size_t>(end - buffer));
}

constexpr int kDoubleDigits = 16;
constexpr int kSingleDigits = 7;

// ---- masked number form ----

/// Where the number goes in a mask: the first run of "#" (with at most one "." among or right
/// after them); everything before and after it is written as it stands.
struct MaskField {
  std::size_t start = 0;
  std::size_t length = 0;
  int integer_positions = 0;  // "#" before the point
  int decimals = 0;           // "#" after the point
  bool has_point = false;
};

MaskField find_field(std::string_view mask) {
  MaskField field;
  std::size_t i = 0;
  while (i < mask.size() && !(mask[i] == '#' || (mask[i] == '.' && i + 1 < mask.size() && mask[i + 1] == '#'))) ++i;
  field.start = i;
  for (; i < mask.size(); ++i) {
    if (mask[i] == '#') {
      ++(field.has_point ? field.decimals : field.integer_positions);
    } else if (mask[i] == '.' && !field.has_point) {
      field.has_point = true;
    } else {
      break;
    }
  }
  field.length = i - field.start;
  return field;
}

/// The digits of |value| x 10^decimals rounded to an integer, half away from zero, taken from the
/// decimal digits given (so that 7.125 shows as 7.13). Empty when the value rounds to zero.
std::string scaled_digits(const Decimal& decimal, int decimals) {
  const std::string_view digits = decimal.digits();
  const int count = decimal.count;
  // Keep the digits down to the place 10^-decimals: the first `kept` of them.
  const int kept = decimal.exponent + 1 + decimals;
  if (kept < 0) return "";
  std::string scaled;
  for (int i = 0; i < kept; ++i) scaled += i < count ? digits[static_cast<std::size_t>(i)] : '0';
  if (kept < count && digits[static_cast<std::size_t>(kept)] >= '5') {
    int i = kept - 1;
    for (; i >= 0 && scaled[static_cast<std::size_t>(i)] == '9'; --i) scaled[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++scaled[static_cast<std::size_t>(i)];
    } else {
      scaled.insert(scaled.begin(), '1');
    }
  }
  scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));
  return scaled;
}

/// The number field filled with a value given by its decimal digits (no digits for zero), or
/// nothing when the value does not fit its positions.
std::optional<std::string> fill_field(const MaskField& field, const Decimal& decimal) {
  std::string scaled;
  bool negative = false;
  if (decimal.count > 0) {
    // More digits before the point than positions cannot fit, however it rounds; this also keeps
    // the digit strings short for huge values.
    if (decimal.exponent + 1 > field.integer_positions) return std::nullopt;
    scaled = scaled_digits(decimal, field.decimals);
    negative = decimal.negative && !scaled.empty();  // a value that rounds to zero has no sign
  }
  const auto decimals = static_cast<std::size_t>(field.decimals);
  if (scaled.size() < decimals) scaled.insert(0, decimals - scaled.size(), '0');
  std::string integer_part = scaled.substr(0, scaled.size() - decimals);
  const std::string fraction = scaled.substr(scaled.size() - decimals);

  const int sign_width = negative ? 1 : 0;
  if (integer_part.empty() && field.integer_positions > sign_width) integer_part.assign(1, '0');
  const int width = sign_width + static_cast<int>(integer_part.size());
  if (width > field.integer_positions) return std::nullopt;

  std::string text(static_cast<std::size_t>(field.integer_positions - width), ' ');
  if (negative) text += '-';
  text += integer_part;
  if (field.has_point) {
    text += '.';
    text += fraction;
  }
  return text;
}

/// The mask with its number field filled from the value's decimal digits, or "%" and the value's
/// general form in the field's place.
template <typename Real>
std::string masked_form_of(std::string_view mask, Real value, Decimal (*digits_of)(Real)) {
  const MaskField field = find_field(mask);
  std::optional<std::string> filled;
  if (std::isfinite(value)) filled = fill_field(field, value == 0 ? Decimal{} : digits_of(value));
  std::string text(mask.substr(0, field.start));
  if (filled) {
    text += *filled;
  } else {
    text += '%';
    text += general_form(value);
  }
  text += mask.substr(field.start + field.length);
  return text;
}

/// A double in a mask is rounded from its 16-significant-digit rounding.
Decimal masked_digits(double value) { return rounded_digits(value, kDoubleDigits); }

/// A float in a mask is rounded from the digits its general form shows: its shortest digits when
/// there are at most 7 of them, else its rounding to 7 digits. Its binary value is never used
/// beyond that: 2.675f, which is 2.67499995..., shows as 2.675 and so as 2.68 under "##.##",
/// as a single-precision program shows it, where its value widened to a double would show 2.67.
Decimal masked_digits(float value) { return general_digits(value); }

// ---- reading numbers ----

/// Length of the longest leading part of text of the form: optional sign, digits with at most one
/// point (at least one digit), optional exponent letter E/e/D/d with optional sign and at least
/// one digit. 0 when no such part exists.
std::size_t number_length(std::string_view text) {
  auto is_digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any_digit = false;
  for (; is_digit(i); ++i) any_digit = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; is_digit(i); ++i) any_digit = true;
  }
  if (!any_digit) return 0;
  const std::size_t mantissa_end = i;
  if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!is_digit(i)) return mantissa_end;  // "2e" or "2e+": the exponent is not part of the number
    while (is_digit(i)) ++i;
  }
  return i;
}

/// For a field (sign removed, exponent letter E) beyond the range of its target: true for an
/// overflow, false for an underflow. Which of the two it is follows from the place of the first
/// non-zero digit and the exponent, without forming the value.
bool is_overflow(std::string_view text) {
  const std::size_t letter = std::min(text.find_first_of("Ee"), text.size());
  const std::string_view mantissa = text.substr(0, letter);
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  // The first non-zero digit stands for 10^place.
  const long long place = first < point ? static_cast<long long>(point - first) - 1
                                        : -static_cast<long long>(first - point);
  long long power = 0;
  if (letter < text.size()) {
    std::string_view exponent = text.substr(letter + 1);
    const bool exponent_negative = exponent.front() == '-';
    if (exponent.front() == '+' || exponent.front() == '-') exponent.remove_prefix(1);
    const auto result = std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    if (result.ec == std::errc::result_out_of_range) power = std::numeric_limits<int>::max();
    if (exponent_negative) power = -power;
  }
  return place + power > 0;
}

/// A whole field converted straight from its decimal text to the nearest Real: nothing for a
/// field that is not a number or lies beyond the range of Real, a zero with the field's sign for
/// one too small for it.
template <typename Real>
std::optional<Real> parse_real(std::string_view field) {
  if (field.empty() || number_length(field) != field.size()) return std::nullopt;
  bool negative = false;
  if (field.front() == '+' || field.front() == '-') {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  // from_chars knows only the exponent letter E: D becomes E in a copy, kept on the stack for
  // the short fields of the data files.
  char short_copy[64] = {};
  std::string long_copy;
  char* text = short_copy;
  if (field.size() > sizeof short_copy) {
    long_copy.assign(field);
    text = long_copy.data();
  }
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    text[i] = c == 'D' ? 'E' : c == 'd' ? 'e' : c;
  }
  Real value = 0;
  const auto result = std::from_chars(text, text + field.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (is_overflow({text, field.size()})) return std::nullopt;
    value = 0;
  }
  return negative ? -value : value;
}

}  // namespace

std::string general_form(double value) { return general_form_of(value, kDoubleDigits, 'D'); }

std::string general_form(float value) { return general_form_of(value, kSingleDigits, 'E'); }

void append_general_form(std::string& text, double value) { append_general_form_of(text, value, kDoubleDigits, 'D'); }

void append_general_form(std::string& text, float value) { append_general_form_of(text, value, kSingleDigits, 'E'); }

char* write_general_form(double value, char* out) { return write_general_form_of(value, kDoubleDigits, 'D', out); }

char* write_general_form(float value, char* out) { return write_general_form_of(value, kSingleDigits, 'E', out); }

char* write_general_form(int value, char* out) {
  if (value >= 0) *out++ = ' ';
  out = std::to_chars(out, out + 12, value).ptr;  // the sign, up to 10 digits
  *out++ = ' ';
  return out;
}

std::string general_form(int value) {
  char buffer[kLongestGeneralForm];
  char* const end = write_general_form(value, buffer);
  return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

std::string masked_form(std::string_view mask, double value) {
  return masked_form_of<double>(mask, value, masked_digits);
}

std::string masked_form(std::string_view mask, float value) {
  return masked_form_of<float>(mask, value, masked_digits);
}

std::optional<double> parse_number(std::string_view field) {
  if (DecimalField quick; scan_decimal(field.data(), field.data(), field.data() + field.size(), quick) && quick.length == field.size()) {
    if (double value; exact_double(quick, value)) return value;
  }
  return parse_real<double>(field);
}

std::optional<float> parse_single(std::string_view field) {
  if (DecimalField quick; scan_decimal(field.data(), field.data(), field.data() + field.size(), quick) && quick.length == field.size()) {
    if (float value; exact_single(quick, value)) return value;
  }
  return parse_real<float>(field);
}

double leading_value(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return parse_number(text.substr(0, number_length(text))).value_or(0.0);
}

std::optional<std::int16_t> to_int16(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);  // half away from zero
  if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace krv
