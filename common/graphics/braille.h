// braille.h -- the graphics screen as lines of Unicode braille characters, for a text terminal
//
// braille_lines()   the screen in at most `columns` x `rows` braille cells of 2 x 4 dots each
#pragma once

#include <string>
#include <vector>

#include "graphics_screen.h"

namespace krv {

inline constexpr int kBrailleDotsAcross = 2;  // dots of one braille cell
inline constexpr int kBrailleDotsDown = 4;

/// The screen drawn with the braille characters U+2800..U+28FF, as UTF-8 lines, as large as
/// `columns` x `rows` cells allow: one dot per pixel (320 cells x 50 lines) when they are at least
/// that large, otherwise reduced across and down separately so that the dots fill the cells given.
/// A reduced dot stands for a run of neighbouring pixels and is set when any of them is set, so
/// no drawn pixel vanishes. No lines for fewer than one column or row.
std::vector<std::string> braille_lines(const GraphicsScreen& screen, int columns, int rows);

}  // namespace krv
