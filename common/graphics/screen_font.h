// screen_font.h -- the 8 x 8 character cells the graphics screen writes its text with
//
// Glyph     eight bit rows of one character cell, top row first; bit 7 is the leftmost pixel
// glyph()   the glyph of a character: printable ASCII 32..126, a blank cell for any other byte
#pragma once

#include <array>
#include <cstdint>

namespace krv {

inline constexpr int kGlyphSize = 8;  // pixels across and down a character cell

using Glyph = std::array<std::uint8_t, kGlyphSize>;

/// The glyph drawn for `character`; control characters and bytes above 126 are a blank cell.
const Glyph& glyph(char character);

}  // namespace krv
