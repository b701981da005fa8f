// screen_font.h -- the 8 x 8 character cells the graphics screen writes its text with, and the
//                  text screen's character set
//
// Glyph                  eight bit rows of one character cell, top row first; bit 7 is the leftmost pixel
// glyph()                the glyph of a code of the character set: printable ASCII 32..126 and the
//                        upper half 128..255 (accented letters, Greek letters, signs, box drawing,
//                        blocks), a blank cell for the control codes
// screen_code()          the code of a Unicode character in the character set, if it has one
// next_utf8_character()  the first character of a UTF-8 text
// screen_text()          a typed UTF-8 text with every character the set has not replaced by "?"
//
// The suite's texts are UTF-8 throughout; the character set decides only which characters a
// typed text keeps and which glyph the graphics screen draws for each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv {

inline constexpr int kGlyphSize = 8;  // pixels across and down a character cell

using Glyph = std::array<std::uint8_t, kGlyphSize>;

/// The glyph drawn for the character-set code `code`; control codes (0..31, 127) are a blank cell.
const Glyph& glyph(unsigned char code);

/// The code of `character` in the text screen's character set (the ASCII characters stand for
/// themselves; the Greek beta and mu share the glyphs of the sharp s and the micro sign).
std::optional<unsigned char> screen_code(char32_t character);

/// A malformed UTF-8 byte sequence, taken as one character that the set does not have.
inline constexpr char32_t kMalformed = 0xFFFD;

struct Utf8Character {
  char32_t character = 0;
  std::size_t length = 0;  // bytes it takes, at least 1
};
/// The first character of `text`; a malformed sequence gives kMalformed and the bytes it takes,
/// so that the text is always read to its end. Nothing for an empty text.
std::optional<Utf8Character> next_utf8_character(std::string_view text);

/// A typed text as the screen takes it: every character the character set has is kept as it was
/// typed, every other one (malformed bytes included) becomes "?"; control characters stay.
std::string screen_text(std::string_view typed);

}  // namespace krv
