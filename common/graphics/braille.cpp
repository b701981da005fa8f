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

/// The UTF-8 form of U+2800 + bits (three bytes: E2, A0..A3, 80..BF).
void append_braille(std::string& line, std::uint8_t bits) {
  line += static_cast<char>(0xE2);
  line += static_cast<char>(0xA0 | (bits >> 6));
  line += static_cast<char>(0x80 | (bits & 0x3F));
}

}  // namespace

std::vector<std::string> braille_lines(const GraphicsScreen& screen, int columns, int rows) {
  if (columns < 1 || rows < 1) return {};
  // Dots across and down: one per pixel when there is room, else as many as the cells hold. Pixel
  // p goes to dot p * dots / pixels, so every dot stands for one or more whole pixels.
  // The screen's 640 x 200 pixels are exactly 320 x 50 full cells.
  const int cells_across = std::min(columns, GraphicsScreen::kWidth / kBrailleDotsAcross);
  const int cells_down = std::min(rows, GraphicsScreen::kHeight / kBrailleDotsDown);
  const int dots_across = cells_across * kBrailleDotsAcross;
  const int dots_down = cells_down * kBrailleDotsDown;

  std::vector<std::uint8_t> cells(static_cast<std::size_t>(cells_across) * static_cast<std::size_t>(cells_down));
  for (int y = 0; y < GraphicsScreen::kHeight; ++y) {
    const int dot_y = y * dots_down / GraphicsScreen::kHeight;
    for (int x = 0; x < GraphicsScreen::kWidth; ++x) {
      if (!screen.pixel(x, y)) continue;
      const int dot_x = x * dots_across / GraphicsScreen::kWidth;
      const std::size_t cell = static_cast<std::size_t>(dot_y / kBrailleDotsDown) * static_cast<std::size_t>(cells_across) +
                               static_cast<std::size_t>(dot_x / kBrailleDotsAcross);
      cells[cell] |= kDotBit[dot_y % kBrailleDotsDown][dot_x % kBrailleDotsAcross];
    }
  }

  std::vector<std::string> lines(static_cast<std::size_t>(cells_down));
  for (int line = 0; line < cells_down; ++line) {
    std::string& text = lines[static_cast<std::size_t>(line)];
    text.reserve(static_cast<std::size_t>(cells_across) * 3);
    for (int cell = 0; cell < cells_across; ++cell) {
      append_braille(text, cells[static_cast<std::size_t>(line) * static_cast<std::size_t>(cells_across) +
                                 static_cast<std::size_t>(cell)]);
    }
  }
  return lines;
}

}  // namespace krv
