// graphics_screen.h -- the 640 x 200 two-colour graphics screen the plots are drawn on
//
// GraphicsScreen   one bit per pixel, x 0..639 left to right, y 0..199 top to bottom: set a pixel,
//                  draw a line, draw a rectangle outline, write text at a row and column of the
//                  80 x 25 grid of 8 x 8 character cells
//
// The screen is only memory: showing it (a picture file, braille text in a terminal) is done by
// png_writer.h and braille.h.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

namespace krv {

class GraphicsScreen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 200;
  static constexpr int kTextColumns = 80;  // character cells of 8 x 8 pixels
  static constexpr int kTextRows = 25;

  /// Every pixel back to the background colour.
  void clear() { pixels_.reset(); }

  /// Sets one pixel in the foreground colour; a pixel outside the screen is not drawn.
  void set_pixel(int x, int y);
  /// True for a pixel in the foreground colour; false outside the screen.
  bool pixel(int x, int y) const;

  /// A straight line in the foreground colour, both end points included, drawn the same in either
  /// direction. End points may lie anywhere: only the pixels on the screen are visited, so a line
  /// that starts a million pixels away costs no more than one that starts at the edge.
  void draw_line(int x1, int y1, int x2, int y2);
  /// The outline of the rectangle with corners (x1,y1) and (x2,y2), corners included.
  void draw_rectangle(int x1, int y1, int x2, int y2);

  /// Writes `text` into the character cells from (row, column) on, both counted from 1 as the
  /// text screen counts them: cell (r, c) covers x = 8(c-1)..8(c-1)+7, y = 8(r-1)..8(r-1)+7. A
  /// cell written is replaced whole (the glyph's pixels set, the rest of the cell cleared), as
  /// the adapter writes characters. The text is UTF-8, one cell per character: a character of the
  /// text screen's character set is drawn by its glyph, any other as "?", a control character as
  /// a blank cell; text beyond column 80 or outside rows 1..25 is cut. Returns the column after the text, where the text
  /// cursor stands for text that continues the same row.
  int write_text(int row, int column, std::string_view text);

  /// How many pixels are in the foreground colour.
  std::size_t set_pixel_count() const { return pixels_.count(); }

  bool operator==(const GraphicsScreen&) const = default;

 private:
  static constexpr std::size_t index(int x, int y) {
    return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
  }
  static constexpr bool on_screen(long long x, long long y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  }
  void put_cell(int row, int column, unsigned char code);

  std::bitset<static_cast<std::size_t>(kWidth) * kHeight> pixels_;
};

}  // namespace krv
