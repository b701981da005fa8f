#include "graphics_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "screen_font.h"

namespace krv {

void GraphicsScreen::set_pixel(int x, int y) {
  if (on_screen(x, y)) pixels_.set(index(x, y));
}

bool GraphicsScreen::pixel(int x, int y) const { return on_screen(x, y) && pixels_.test(index(x, y)); }

// The line steps one pixel at a time along its major axis (the one with the larger extent) and
// at step i moves m(i) = round(i * minor / major) pixels along the other, halves rounded up.
// Stepping always from the end with the smaller major coordinate makes a line and its reverse
// the same pixels. m(i) is computed directly for each step rather than carried along as a
// running error, so that the walk can start at the first step on the screen: only the steps whose
// major coordinate lies on the screen are taken (at most 640), and a pixel whose minor coordinate
// lies off the screen is skipped. Coordinates are widened to 64 bits: extents reach 2^32 - 1 and
// i * minor then stays below 2^64.
void GraphicsScreen::draw_line(int x1, int y1, int x2, int y2) {
  const std::int64_t dx = std::int64_t{x2} - x1;
  const std::int64_t dy = std::int64_t{y2} - y1;
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  // Major and minor coordinates of the two ends, the start being the one with the smaller major.
  std::int64_t major_start = x_major ? x1 : y1, minor_start = x_major ? y1 : x1;
  std::int64_t major_end = x_major ? x2 : y2, minor_end = x_major ? y2 : x2;
  if (major_end < major_start) {
    std::swap(major_start, major_end);
    std::swap(minor_start, minor_end);
  }
  const std::uint64_t major_extent = static_cast<std::uint64_t>(major_end - major_start);
  const std::uint64_t minor_extent = static_cast<std::uint64_t>(std::llabs(minor_end - minor_start));
  const std::int64_t minor_step = minor_end < minor_start ? -1 : 1;
  if (major_extent == 0) {  // both ends on the same pixel
    set_pixel(x1, y1);
    return;
  }

  const std::int64_t major_limit = x_major ? kWidth : kHeight;
  const std::int64_t first = std::max<std::int64_t>(0, -major_start);
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(major_extent), major_limit - 1 - major_start);
  for (std::int64_t i = first; i <= last; ++i) {
    const std::uint64_t moved = (static_cast<std::uint64_t>(i) * minor_extent + major_extent / 2) / major_extent;
    const std::int64_t major = major_start + i;
    const std::int64_t minor = minor_start + minor_step * static_cast<std::int64_t>(moved);
    const std::int64_t x = x_major ? major : minor;
    const std::int64_t y = x_major ? minor : major;
    if (on_screen(x, y)) pixels_.set(index(static_cast<int>(x), static_cast<int>(y)));
  }
}

void GraphicsScreen::draw_rectangle(int x1, int y1, int x2, int y2) {
  draw_line(x1, y1, x2, y1);
  draw_line(x2, y1, x2, y2);
  draw_line(x2, y2, x1, y2);
  draw_line(x1, y2, x1, y1);
}

int GraphicsScreen::write_text(int row, int column, std::string_view text) {
  while (auto next = next_utf8_character(text)) {
    if (column > kTextColumns) break;  // the rest of the row is cut
    // A character the character set does not have is drawn as "?"; a control character is blank.
    const std::optional<unsigned char> code =
        next->character < 0x80 ? std::optional<unsigned char>(static_cast<unsigned char>(next->character))
                               : screen_code(next->character);
    put_cell(row, column, code.value_or('?'));
    ++column;
    text.remove_prefix(next->length);
  }
  return column;
}

void GraphicsScreen::put_cell(int row, int column, unsigned char code) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return;
  const Glyph& bits = glyph(code);
  const int left = (column - 1) * kGlyphSize;
  const int top = (row - 1) * kGlyphSize;
  for (int dy = 0; dy < kGlyphSize; ++dy) {
    for (int dx = 0; dx < kGlyphSize; ++dx) {
      pixels_.set(index(left + dx, top + dy), (bits[static_cast<std::size_t>(dy)] & (0x80 >> dx)) != 0);
    }
  }
}

}  // namespace krv
