#include "braille.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace krv {
namespace {

/// The bit of U+2800 + bits that raises the dot in column `across` (0, 1) and row `down` (0..3) of
/// a braille cell: dots 1 to 3 and 4 to 6 run down the two columns, dots 7 and 8 are the bottom row.
constexpr std::uint8_t kDotBit[kBrailleDotsDown][kBrailleDotsAcross] = {
    {0x01, 0x08},
    {0x02, 0x10},
    {0x04, 0x20},
    {0x40, 0x80},
};

/// The bits of the ASCII cell: the upper dot 1, the lower 2; the character of each combination.
constexpr std::uint8_t kAsciiDotBit[2][1] = {{0x01}, {0x02}};
constexpr char kAsciiCell[] = {' ', '\'', '.', ':'};

/// The UTF-8 form of U+2800 + bits (three bytes: E2, A0..A3, 80..BF).
void append_braille(std::string& line, std::uint8_t bits) {
  line += static_cast<char>(0xE2);
  line += static_cast<char>(0xA0 | (bits >> 6));
  line += static_cast<char>(0x80 | (bits & 0x3F));
}

/// The dot bits of every cell, `across` x `down` dots a cell, line after line, as large as
/// `columns` x `rows` cells allow. Dots across and down: one per pixel when there is room, else as
/// many as the cells hold. Pixel p goes to dot p * dots / pixels, so every dot stands for one or
/// more whole pixels.
template <int across, int down>
std::vector<std::vector<std::uint8_t>> dot_cells(const GraphicsScreen& screen, int columns, int rows,
                                                 const std::uint8_t (&bit)[down][across]) {
  if (columns < 1 || rows < 1) return {};
  const int cells_across = std::min(columns, GraphicsScreen::kWidth / across);
  const int cells_down = std::min(rows, GraphicsScreen::kHeight / down);
  const int dots_across = cells_across * across;
  const int dots_down = cells_down * down;

  std::vector<std::vector<std::uint8_t>> cells(static_cast<std::size_t>(cells_down),
                                               std::vector<std::uint8_t>(static_cast<std::size_t>(cells_across)));
  for (int y = 0; y < GraphicsScreen::kHeight; ++y) {
    const int dot_y = y * dots_down / GraphicsScreen::kHeight;
    for (int x = 0; x < GraphicsScreen::kWidth; ++x) {
      if (!screen.pixel(x, y)) continue;
      const int dot_x = x * dots_across / GraphicsScreen::kWidth;
      cells[static_cast<std::size_t>(dot_y / down)][static_cast<std::size_t>(dot_x / across)] |=
          bit[dot_y % down][dot_x % across];
    }
  }
  return cells;
}

}  // namespace

std::vector<std::string> braille_lines(const GraphicsScreen& screen, int columns, int rows) {
  // The screen's 640 x 200 pixels are exactly 320 x 50 full cells.
  std::vector<std::string> lines;
  for (const auto& cells : dot_cells(screen, columns, rows, kDotBit)) {
    std::string& text = lines.emplace_back();
    text.reserve(cells.size() * 3);
    for (const std::uint8_t bits : cells) append_braille(text, bits);
  }
  return lines;
}

std::vector<std::string> ascii_lines(const GraphicsScreen& screen, int columns, int rows) {
  std::vector<std::string> lines;
  for (const auto& cells : dot_cells(screen, columns, rows, kAsciiDotBit)) {
    std::string& text = lines.emplace_back();
    for (const std::uint8_t bits : cells) text += kAsciiCell[bits];
  }
  return lines;
}

}  // namespace krv
