// number_form.h -- the two forms in which the suite writes numbers, and reading them back
//
// general_form()   running text and every value in every data file: " .5 ", "-.25 ", " 1D+20 "
// masked_form()    tables: "#" digit positions, one ".", other characters as they stand
// parse_number()   a whole field as a decimal number, optionally with exponent (E or D)
// parse_single()   the same field read straight into single precision
// leading_value()  the longest leading part of a text that reads as a number, else 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv {

/// Double precision: the fewest digits that read back to the value when there are at most 16 of
/// them (8.2 gives " 8.2 "), else the value rounded to 16 significant digits; exponent letter D.
std::string general_form(double value);
/// Single precision: the same with at most 7 significant digits; exponent letter E.
std::string general_form(float value);
/// Integers: sign or blank, the digits, a blank.
std::string general_form(int value);
inline std::string general_form(std::int16_t value) { return general_form(static_cast<int>(value)); }
/// The general form appended to `text`, without a temporary string.
void append_general_form(std::string& text, double value);
void append_general_form(std::string& text, float value);
/// The longest general form: a sign, a point, 15 zeros, 16 digits and a blank, with room to spare
/// for the writer, which copies digits in fixed-size pieces.
inline constexpr std::size_t kLongestGeneralForm = 40;
/// The general form written from `out` on (the data-file writer), which must have room for
/// kLongestGeneralForm characters; returns the end of the text.
char* write_general_form(double value, char* out);
char* write_general_form(float value, char* out);
char* write_general_form(int value, char* out);

/// The value rounded to the mask's decimals (half away from zero), right-aligned in its "#"
/// positions; "%" and the value in general form when it does not fit. A double is rounded from
/// its 16 significant digits.
std::string masked_form(std::string_view mask, double value);
/// A float is rounded from the digits its general form shows, as a single-precision value:
/// 2.675f under "##.##" gives " 2.68".
std::string masked_form(std::string_view mask, float value);
/// Counts and indices: exact in either precision.
inline std::string masked_form(std::string_view mask, int value) {
  return masked_form(mask, static_cast<double>(value));
}

/// The whole field as a number: optional sign, digits with at most one point, optional
/// exponent E, e, D or d with optional sign. Blanks around the field are not allowed here.
std::optional<double> parse_number(std::string_view field);
/// The same field syntax converted straight to the nearest float (no detour through double): a
/// value too small for a float gives a zero with the field's sign, one beyond its range nothing.
std::optional<float> parse_single(std::string_view field);

/// The longest leading part of text that reads as a number (leading blanks skipped); 0 if none.
double leading_value(std::string_view text);

/// A number as a 16-bit integer target takes it: rounded to the nearest integer; nothing
/// when it does not fit.
std::optional<std::int16_t> to_int16(double value);

}  // namespace krv
