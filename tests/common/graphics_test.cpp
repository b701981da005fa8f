// The graphics screen: pixels, lines, rectangles, text cells, the font, the braille view and the
// PNG picture.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "braille.h"
#include "failure.h"
#include "graphics_screen.h"
#include "png_writer.h"
#include "screen_font.h"
#include "decoded_png.h"
#include "test_support.h"

namespace krv {
namespace {

namespace fs = std::filesystem;

constexpr int kW = GraphicsScreen::kWidth;
constexpr int kH = GraphicsScreen::kHeight;

struct Point {
  int x;
  int y;
  auto operator<=>(const Point&) const = default;
};

std::set<Point> set_pixels(const GraphicsScreen& screen) {
  std::set<Point> points;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (screen.pixel(x, y)) points.insert({x, y});
    }
  }
  return points;
}

// ---- pixels and lines ----

TEST(graphics_screen, pixels_outside_the_screen_are_neither_drawn_nor_set) {
  GraphicsScreen screen;
  for (const Point p : {Point{-1, 0}, Point{0, -1}, Point{kW, 0}, Point{0, kH}, Point{INT_MIN, INT_MIN},
                        Point{INT_MAX, INT_MAX}}) {
    screen.set_pixel(p.x, p.y);
    EXPECT_FALSE(screen.pixel(p.x, p.y));
  }
  EXPECT_EQ(screen.set_pixel_count(), 0u);

  screen.set_pixel(0, 0);
  screen.set_pixel(kW - 1, kH - 1);
  EXPECT_EQ(set_pixels(screen), (std::set<Point>{{0, 0}, {kW - 1, kH - 1}}));
  screen.clear();
  EXPECT_EQ(screen.set_pixel_count(), 0u);
}

/// Checks that the pixels of `screen` are the line from (x1,y1) to (x2,y2) as far as it lies on the
/// screen: one pixel for each step along the major axis within the line's extent, nearest to the
/// ideal line (within half a pixel), and nothing else.
void expect_line(const GraphicsScreen& screen, long long x1, long long y1, long long x2, long long y2) {
  const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  const long long major1 = x_major ? x1 : y1, minor1 = x_major ? y1 : x1;
  const long long major2 = x_major ? x2 : y2, minor2 = x_major ? y2 : x2;
  const int major_limit = x_major ? kW : kH, minor_limit = x_major ? kH : kW;
  const std::set<Point> pixels = set_pixels(screen);
  std::size_t pixels_on_line = 0;
  for (int major = 0; major < major_limit; ++major) {
    std::vector<int> minors;
    for (int minor = 0; minor < minor_limit; ++minor) {
      if (pixels.count(x_major ? Point{major, minor} : Point{minor, major}) != 0) minors.push_back(minor);
    }
    const bool within = major >= std::min(major1, major2) && major <= std::max(major1, major2);
    if (!within) {
      EXPECT_TRUE(minors.empty()) << "pixel beyond the end at major coordinate " << major;
      continue;
    }
    const long double ideal =
        major1 == major2 ? static_cast<long double>(minor1)
                         : minor1 + static_cast<long double>(major - major1) * (minor2 - minor1) / (major2 - major1);
    ASSERT_LE(minors.size(), 1u) << "major coordinate " << major;
    if (minors.empty()) {
      // Only allowed when the nearest pixel lies off the screen.
      EXPECT_TRUE(ideal < 0.5L || ideal > minor_limit - 1.5L) << "gap at major coordinate " << major;
    } else {
      EXPECT_LE(std::fabs(static_cast<long double>(minors[0]) - ideal), 0.5L) << "major coordinate " << major;
      ++pixels_on_line;
    }
  }
  EXPECT_EQ(pixels_on_line, pixels.size());
}

GraphicsScreen line(int x1, int y1, int x2, int y2) {
  GraphicsScreen screen;
  screen.draw_line(x1, y1, x2, y2);
  return screen;
}

TEST(graphics_screen, lines_on_the_screen_include_both_ends_and_follow_the_ideal_line) {
  struct Case {
    int x1, y1, x2, y2;
  };
  std::vector<Case> cases = {
      {5, 5, 5, 5},     {0, 0, 639, 0},   {639, 199, 0, 199}, {0, 0, 0, 199},  {10, 190, 10, 20},
      {0, 0, 199, 199}, {0, 199, 199, 0}, {0, 0, 2, 1},       {2, 1, 0, 0},    {100, 50, 101, 120},
      {0, 0, 639, 199}, {639, 0, 0, 199}, {320, 20, 160, 180}, {3, 7, 500, 8}, {600, 3, 590, 190},
  };
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> xs(0, kW - 1), ys(0, kH - 1);
  for (int i = 0; i < 40; ++i) cases.push_back({xs(random), ys(random), xs(random), ys(random)});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    const GraphicsScreen screen = line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(screen.pixel(c.x1, c.y1));
    EXPECT_TRUE(screen.pixel(c.x2, c.y2));
    EXPECT_EQ(screen.set_pixel_count(),
              static_cast<std::size_t>(std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1));
    expect_line(screen, c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(screen == line(c.x2, c.y2, c.x1, c.y1)) << "the reverse line differs";
  }
}

TEST(graphics_screen, lines_from_far_outside_draw_only_their_part_on_the_screen) {
  struct Case {
    int x1, y1, x2, y2;
  };
  std::vector<Case> cases = {
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX},  // the diagonal y = x
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX},  // passes below the screen's corner (0,0)
      {INT_MIN, 100, INT_MAX, 100},
      {320, INT_MIN, 320, INT_MAX},
      {-1000000, 50, 1000000, 150},
      {-5, -5, 700, 300},
      {-3000, 100, 3000, 101},  // half-way ties far from the screen
      {INT_MIN, INT_MIN, INT_MIN, INT_MAX},  // entirely off the screen
      {-10, 250, 700, 250},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
  };
  // Lines through a point on the screen whose ends lie up to a thousand million pixels away.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> xs(0, kW - 1), ys(0, kH - 1), far(-1000000000, 1000000000);
  for (int i = 0; i < 40; ++i) {
    const int px = xs(random), py = ys(random), ax = far(random), ay = i % 2 == 0 ? far(random) : py + far(random) / 100000;
    cases.push_back({ax, ay, 2 * px - ax, 2 * py - ay});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    const GraphicsScreen screen = line(c.x1, c.y1, c.x2, c.y2);
    expect_line(screen, c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(screen == line(c.x2, c.y2, c.x1, c.y1)) << "the reverse line differs";
  }
  EXPECT_EQ(line(INT_MIN, INT_MIN, INT_MAX, INT_MAX).set_pixel_count(), 200u);
  EXPECT_EQ(line(INT_MIN, 100, INT_MAX, 100).set_pixel_count(), 640u);
}

TEST(graphics_screen, a_clipped_line_is_the_same_pixels_as_the_line_between_the_edges) {
  // A line from edge to edge, and the same line carried on a whole number of its own lengths
  // beyond both edges: the pixels on the screen must not depend on where the ends lie.
  struct Case {
    int x, y, dx, dy;  // start on one edge, then the step to the opposite edge
  };
  for (const Case c : {Case{0, 37, 639, 125}, Case{0, 180, 639, -161}, Case{211, 0, 47, 199}, Case{600, 0, -333, 199},
                       Case{0, 3, 639, 2}}) {
    const GraphicsScreen edge_to_edge = line(c.x, c.y, c.x + c.dx, c.y + c.dy);
    for (const int k : {1, 7, 1000, 1000000}) {
      EXPECT_TRUE(line(c.x - k * c.dx, c.y - k * c.dy, c.x + (k + 1) * c.dx, c.y + (k + 1) * c.dy) == edge_to_edge)
          << "(" << c.x << "," << c.y << ") step (" << c.dx << "," << c.dy << ") carried on " << k << " times";
    }
  }
}

TEST(graphics_screen, rectangle_outline_has_all_four_sides_and_an_empty_inside) {
  GraphicsScreen screen;
  screen.draw_rectangle(639, 199, 0, 0);
  EXPECT_EQ(screen.set_pixel_count(), static_cast<std::size_t>(2 * kW + 2 * kH - 4));
  for (int x = 0; x < kW; ++x) EXPECT_TRUE(screen.pixel(x, 0) && screen.pixel(x, kH - 1)) << x;
  for (int y = 0; y < kH; ++y) EXPECT_TRUE(screen.pixel(0, y) && screen.pixel(kW - 1, y)) << y;

  GraphicsScreen small;
  small.draw_rectangle(10, 20, 12, 20);  // a flat rectangle is a line
  EXPECT_EQ(set_pixels(small), (std::set<Point>{{10, 20}, {11, 20}, {12, 20}}));
}

// ---- text cells and font ----

/// The cell (row, column) of the screen as the eight bit rows a glyph is made of.
Glyph cell_of(const GraphicsScreen& screen, int row, int column) {
  Glyph bits{};
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      if (screen.pixel(8 * (column - 1) + dx, 8 * (row - 1) + dy)) bits[dy] = static_cast<std::uint8_t>(bits[dy] | (0x80 >> dx));
    }
  }
  return bits;
}

TEST(graphics_screen, text_fills_the_cells_of_the_80_by_25_grid) {
  GraphicsScreen screen;
  EXPECT_EQ(screen.write_text(2, 2, "Range: 10.00 -"), 16);
  const std::string text = "Range: 10.00 -";
  std::size_t expected_pixels = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(cell_of(screen, 2, 2 + static_cast<int>(i)), glyph(text[i])) << "column " << 2 + i;
    for (const std::uint8_t bits : glyph(text[i])) expected_pixels += static_cast<std::size_t>(std::popcount(bits));
  }
  // Nothing outside the cells written: row 2 is pixels 8..15, column 2 starts at pixel 8.
  EXPECT_EQ(screen.set_pixel_count(), expected_pixels);
  for (const Point p : set_pixels(screen)) {
    EXPECT_TRUE(p.y >= 8 && p.y <= 15 && p.x >= 8 && p.x < 8 + 8 * static_cast<int>(text.size())) << p.x << "," << p.y;
  }

  // The corner cells of the grid.
  GraphicsScreen corners;
  corners.write_text(1, 1, "A");
  corners.write_text(25, 80, "Z");
  EXPECT_EQ(cell_of(corners, 1, 1), glyph('A'));
  EXPECT_EQ(cell_of(corners, 25, 80), glyph('Z'));
}

TEST(graphics_screen, text_replaces_its_cells_whole_and_is_cut_at_the_edges) {
  GraphicsScreen screen;
  for (int y = 184; y < 192; ++y) screen.draw_line(0, y, kW - 1, y);  // text row 24 all set
  EXPECT_EQ(screen.write_text(24, 78, "ab\tcdef"), 81);
  EXPECT_EQ(cell_of(screen, 24, 78), glyph('a'));
  EXPECT_EQ(cell_of(screen, 24, 79), glyph('b'));
  EXPECT_EQ(cell_of(screen, 24, 80), Glyph{});  // the tab is a blank cell; the rest is cut
  const Glyph full_cell{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(cell_of(screen, 24, 77), full_cell);

  GraphicsScreen untouched;
  untouched.write_text(0, 1, "x");
  untouched.write_text(26, 1, "x");
  untouched.write_text(1, 81, "x");
  EXPECT_EQ(untouched.write_text(1, -1, "xyz"), 2);  // only the z lands, in column 1
  EXPECT_EQ(cell_of(untouched, 1, 1), glyph('z'));
  EXPECT_EQ(untouched.set_pixel_count(), static_cast<std::size_t>([] {
              int n = 0;
              for (const std::uint8_t bits : glyph('z')) n += std::popcount(bits);
              return n;
            }()));
}

TEST(screen_font, every_character_of_the_set_has_its_own_glyph_and_control_codes_are_blank) {
  std::set<Glyph> seen;
  for (int code = 33; code <= 254; ++code) {
    if (code == 127) continue;
    const Glyph& bits = glyph(static_cast<unsigned char>(code));
    EXPECT_NE(bits, Glyph{}) << "code " << code << " is blank";
    EXPECT_TRUE(seen.insert(bits).second) << "code " << code << " looks like another";
  }
  // The blank, the no-break space and the control codes.
  for (const int code : {32, 255, 0, 9, 10, 13, 31, 127}) EXPECT_EQ(glyph(static_cast<unsigned char>(code)), Glyph{}) << code;
}

TEST(screen_font, the_character_set_takes_its_characters_and_replaces_the_others) {
  struct Case {
    const char* typed;
    const char* taken;
  };
  const Case cases[] = {
      {"Phe \u03b2-CH\u2082 \u03b4 3.1", "Phe \u03b2-CH? \u03b4 3.1"},  // beta and delta kept, subscript two not
      {"\u00b5s \u00b0C \u00b1 x\u00b2", "\u00b5s \u00b0C \u00b1 x\u00b2"},
      {"\u03bc \u00df \u2554\u2550\u2557 \u00e9\u00c7", "\u03bc \u00df \u2554\u2550\u2557 \u00e9\u00c7"},
      {"\u0394 \u20ac \U0001F600 \u00a9", "? ? ? ?"},  // capital delta, euro, an emoji, copyright
      {"a\xe9" "b \xc3 \xed\xa0\x80 \xc0\x80", "a?b ? ? ??"},  // malformed bytes: a sequence, or each stray byte
      {"plain, \"quoted\"\t", "plain, \"quoted\"\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_text(c.typed), c.taken) << c.typed;

  // Each character of the set has one code, the ASCII ones their own; beta and mu share theirs.
  std::set<unsigned char> codes;
  for (const char32_t character : {U'\u00c7', U'\u00e9', U'\u00b5', U'\u00b0', U'\u00b1', U'\u00b2', U'\u03b1', U'\u03b4',
                                   U'\u03a9', U'\u2500', U'\u256c', U'\u2588', U'\u00a0'}) {
    const auto code = screen_code(character);
    ASSERT_TRUE(code.has_value()) << static_cast<unsigned>(character);
    EXPECT_GE(*code, 128);
    EXPECT_TRUE(codes.insert(*code).second) << static_cast<unsigned>(character);
  }
  EXPECT_EQ(screen_code(U'A'), 'A');
  EXPECT_EQ(screen_code(U'\u03b2'), screen_code(U'\u00df'));
  EXPECT_EQ(screen_code(U'\u03bc'), screen_code(U'\u00b5'));
  EXPECT_FALSE(screen_code(U'\u2082').has_value());
}

TEST(graphics_screen, a_utf8_title_takes_one_cell_per_character) {
  GraphicsScreen screen;
  EXPECT_EQ(screen.write_text(24, 2, "Phe \u03b2-CH\u2082 \u03b4 3.1"), 17);
  const std::string shown = "Phe \xe1-CH? \xeb 3.1";  // as codes of the character set
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(cell_of(screen, 24, 2 + static_cast<int>(i)), glyph(static_cast<unsigned char>(shown[i]))) << i;
  }
  EXPECT_NE(glyph(0xE1), glyph('?'));
}

// ---- braille view ----

/// The code points of one UTF-8 line of braille characters (each three bytes).
std::vector<char32_t> code_points(const std::string& line) {
  std::vector<char32_t> points;
  EXPECT_EQ(line.size() % 3, 0u);
  for (std::size_t i = 0; i + 2 < line.size(); i += 3) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(line[i + k]); };
    EXPECT_EQ(byte(0), 0xE2);
    points.push_back(static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)));
  }
  return points;
}

/// Every braille cell as (line, cell, dot bits) for the cells with any dot raised.
struct Dots {
  int line, cell, bits;
  auto operator<=>(const Dots&) const = default;
};
std::vector<Dots> raised(const std::vector<std::string>& lines) {
  std::vector<Dots> cells;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::vector<char32_t> points = code_points(lines[l]);
    for (std::size_t c = 0; c < points.size(); ++c) {
      EXPECT_GE(points[c], 0x2800u);
      EXPECT_LE(points[c], 0x28FFu);
      if (points[c] != 0x2800) cells.push_back({static_cast<int>(l), static_cast<int>(c), static_cast<int>(points[c] - 0x2800)});
    }
  }
  return cells;
}

void expect_size(const std::vector<std::string>& lines, std::size_t rows, std::size_t columns) {
  ASSERT_EQ(lines.size(), rows);
  for (const std::string& text : lines) EXPECT_EQ(code_points(text).size(), columns);
}

TEST(braille, full_size_gives_one_dot_per_pixel) {
  struct Case {
    int x, y;
    Dots expected;
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0x01}},   {0, 1, {0, 0, 0x02}},    {0, 2, {0, 0, 0x04}},        {0, 3, {0, 0, 0x40}},
      {1, 0, {0, 0, 0x08}},   {1, 1, {0, 0, 0x10}},    {1, 2, {0, 0, 0x20}},        {1, 3, {0, 0, 0x80}},
      {2, 4, {1, 1, 0x01}},   {639, 199, {49, 319, 0x80}}, {101, 58, {14, 50, 0x20}},
  };
  for (const Case& c : cases) {
    GraphicsScreen screen;
    screen.set_pixel(c.x, c.y);
    for (const auto& [columns, rows] : {std::pair{320, 50}, std::pair{500, 90}}) {
      const std::vector<std::string> lines = braille_lines(screen, columns, rows);
      expect_size(lines, 50, 320);
      EXPECT_EQ(raised(lines), std::vector<Dots>{c.expected}) << "pixel " << c.x << "," << c.y;
    }
  }
}

TEST(braille, a_reduced_view_keeps_every_pixel_visible) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> xs(0, kW - 1), ys(0, kH - 1);
  std::vector<Point> pixels = {{0, 0}, {639, 0}, {0, 199}, {639, 199}, {320, 100}};
  for (int i = 0; i < 30; ++i) pixels.push_back({xs(random), ys(random)});

  for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{100, 30}, std::pair{319, 49}, std::pair{1, 1},
                                      std::pair{400, 20}}) {
    SCOPED_TRACE(testing::Message() << columns << " x " << rows);
    const std::size_t cells_across = static_cast<std::size_t>(std::min(columns, 320));
    const std::size_t cells_down = static_cast<std::size_t>(std::min(rows, 50));
    for (const Point p : pixels) {
      GraphicsScreen screen;
      screen.set_pixel(p.x, p.y);
      const std::vector<std::string> lines = braille_lines(screen, columns, rows);
      expect_size(lines, cells_down, cells_across);
      const std::vector<Dots> cells = raised(lines);
      ASSERT_EQ(cells.size(), 1u) << "pixel " << p.x << "," << p.y;
      EXPECT_EQ(std::popcount(static_cast<unsigned>(cells[0].bits)), 1) << "pixel " << p.x << "," << p.y;
      // The cell stands for the part of the screen the pixel lies in.
      EXPECT_EQ(cells[0].cell, static_cast<int>(static_cast<std::size_t>(p.x) * cells_across / kW));
      EXPECT_EQ(cells[0].line, static_cast<int>(static_cast<std::size_t>(p.y) * cells_down / kH));
    }
    // Every dot stands for at least one pixel: a full screen raises every dot.
    GraphicsScreen full;
    for (int y = 0; y < kH; ++y) full.draw_line(0, y, kW - 1, y);
    for (const std::string& text : braille_lines(full, columns, rows)) {
      for (const char32_t point : code_points(text)) EXPECT_EQ(point, 0x28FFu);
    }
  }
  // At 80 x 25 a cell stands for 8 x 8 pixels, a character cell of the screen.
  GraphicsScreen screen;
  screen.write_text(2, 2, ".");
  const std::vector<Dots> cells = raised(braille_lines(screen, 80, 25));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].line, 1);
  EXPECT_EQ(cells[0].cell, 1);
}

TEST(braille, an_empty_screen_is_blank_braille_and_no_room_gives_no_lines) {
  const GraphicsScreen screen;
  const std::vector<std::string> lines = braille_lines(screen, 80, 25);
  expect_size(lines, 25, 80);
  EXPECT_TRUE(raised(lines).empty());
  EXPECT_TRUE(braille_lines(screen, 0, 25).empty());
  EXPECT_TRUE(braille_lines(screen, 80, -1).empty());
  expect_size(braille_lines(screen, INT_MAX, INT_MAX), 50, 320);
}

TEST(ascii_view, two_dots_a_cell_and_every_pixel_visible_when_reduced) {
  // Full size: a cell per pixel across, two pixel rows down.
  struct Case {
    int x, y;
    std::size_t line, cell;
    char shown;
  };
  for (const Case& c : {Case{0, 0, 0, 0, '\''}, Case{0, 1, 0, 0, '.'}, Case{639, 199, 99, 639, '.'},
                        Case{5, 10, 5, 5, '\''}}) {
    GraphicsScreen screen;
    screen.set_pixel(c.x, c.y);
    const std::vector<std::string> lines = ascii_lines(screen, 700, 120);
    ASSERT_EQ(lines.size(), 100u);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      ASSERT_EQ(lines[l].size(), 640u);
      for (std::size_t k = 0; k < lines[l].size(); ++k) {
        EXPECT_EQ(lines[l][k], l == c.line && k == c.cell ? c.shown : ' ') << c.x << "," << c.y << " at " << l << "," << k;
      }
    }
  }
  // Reduced to 80 x 24: a cell stands for 8 x 8 pixels, and both dots of a cell show as ':'.
  GraphicsScreen screen;
  screen.set_pixel(17, 9);
  screen.set_pixel(16, 14);
  const std::vector<std::string> lines = ascii_lines(screen, 80, 24);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[1], std::string(2, ' ') + ":" + std::string(77, ' '));
  EXPECT_TRUE(ascii_lines(screen, 0, 10).empty());
}

// ---- PNG picture ----

using test::decode_png;
using test::kBlack;
using test::kYellow;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(png_writer, picture_is_640_by_200_yellow_on_black_in_one_bit_palette_form) {
  test::TempFolder folder;
  GraphicsScreen screen;
  screen.draw_rectangle(0, 0, kW - 1, kH - 1);
  screen.set_pixel(320, 100);
  screen.write_text(2, 2, "PPM");
  write_png(screen, "plot.png");

  const test::DecodedPng picture = decode_png("plot.png");
  ASSERT_EQ(picture.width, 640u);
  ASSERT_EQ(picture.height, 200u);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(picture.colour(x, y), screen.pixel(x, y) ? kYellow : kBlack) << x << "," << y;
    }
  }
  // IHDR, the first chunk: bit depth 1, colour type 3 (palette).
  const std::string bytes = test::read_file("plot.png");
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<int>(bytes[24]), 1);
  EXPECT_EQ(static_cast<int>(bytes[25]), 3);
}

TEST(png_writer, an_existing_picture_is_replaced_whole) {
  test::TempFolder folder;
  test::write_file("plot.png", std::string(100000, 'x'));
  GraphicsScreen first;
  first.draw_line(0, 0, 639, 199);
  write_png(first, "plot.png");
  GraphicsScreen second;
  second.set_pixel(5, 6);
  write_png(second, "plot.png");

  const test::DecodedPng picture = decode_png("plot.png");
  ASSERT_EQ(picture.width, 640u);
  EXPECT_EQ(picture.colour(5, 6), kYellow);
  EXPECT_EQ(picture.colour(0, 0), kBlack);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"plot.png"});
}

using test::failure_text;

TEST(png_writer, a_picture_that_cannot_be_written_is_a_failure_naming_the_file) {
  test::TempFolder folder;
  const GraphicsScreen screen;
  EXPECT_EQ(failure_text([&] { write_png(screen, "missing/plot.png"); }), "missing/plot.png: No such file or directory");
  fs::create_directory("plot.png");
  EXPECT_EQ(failure_text([&] { write_png(screen, "plot.png"); }), "plot.png: Is a directory");
  EXPECT_TRUE(fs::is_directory("plot.png"));
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"plot.png"});
}

// A child process may not write more than a few bytes to any file (RLIMIT_FSIZE); with SIGXFSZ
// ignored its write fails with EFBIG instead of ending it.
TEST(png_writer, failing_write_leaves_the_old_picture_and_no_temporary) {
  test::TempFolder folder;
  const std::string old_bytes = "an older picture";
  test::write_file("plot.png", old_bytes);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{40, 40};  // less than the signature and the first chunks
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    GraphicsScreen screen;
    screen.draw_rectangle(0, 0, kW - 1, kH - 1);
    try {
      write_png(screen, "plot.png");
    } catch (const Failure& failure) {
      _exit(std::string(failure.what()) == "plot.png: File too large" ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: wrong reason, 3: setrlimit failed";
  EXPECT_EQ(test::read_file("plot.png"), old_bytes);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"plot.png"});
}

}  // namespace
}  // namespace krv
