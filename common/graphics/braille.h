// braille.h -- the graphics screen as lines of text characters, for a text terminal
//
// braille_lines()   the screen in at most `columns` x `rows` braille cells of 2 x 4 dots each
// ascii_lines()     the same in ASCII cells of 1 x 2 dots each, for a terminal without UTF-8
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

/// The screen drawn in ASCII, reduced the same way: each character cell holds two dots, one above
/// the other: ' ' none, '\'' the upper, '.' the lower, ':' both. One dot per pixel takes 640 x 100
/// cells.
std::vector<std::string> ascii_lines(const GraphicsScreen& screen, int columns, int rows);

}  // namespace krv
