// diagrams_test.cpp -- EN and FZ on the in-memory graphics screen: level bars, the dotted zero
// line, the caption and window texts, and the transitions drawn between level centres
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "level_sets.h"
#include "test_support.h"

namespace krv::levels::test {
namespace {

using krv::test::TempFolder;

/// Runs of set pixels in row y inside the frame (columns 1..638), as first and last column.
std::vector<std::pair<int, int>> runs_in_row(const GraphicsScreen& screen, int y) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 1; x <= 638; ++x) {
    if (!screen.pixel(x, y)) continue;
    if (!runs.empty() && runs.back().second == x - 1) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

/// The runs longer than one pixel: the bars, without the dots of a zero line on the same row.
std::vector<std::pair<int, int>> bars_in_row(const GraphicsScreen& screen, int y) {
  std::vector<std::pair<int, int>> bars;
  for (const auto& run : runs_in_row(screen, y)) {
    if (run.second > run.first) bars.push_back(run);
  }
  return bars;
}

/// Rows 1..198 holding at least one pixel inside the frame.
std::vector<int> rows_drawn(const GraphicsScreen& screen, int from = 1, int to = 198) {
  std::vector<int> rows;
  for (int y = from; y <= to; ++y) {
    if (!runs_in_row(screen, y).empty()) rows.push_back(y);
  }
  return rows;
}

/// True when the character cells from (row, column) on show `text` and the cell after it is blank.
bool shows_text(const GraphicsScreen& screen, int row, int column, const std::string& text) {
  GraphicsScreen expected;
  expected.write_text(row, column, text);
  const int x_end = (column - 1 + static_cast<int>(text.size()) + 1) * 8;
  for (int y = (row - 1) * 8; y < row * 8; ++y) {
    for (int x = (column - 1) * 8; x < x_end; ++x) {
      if (screen.pixel(x, y) != expected.pixel(x, y)) return false;
    }
  }
  return true;
}

/// The dots of the zero line on row y: every eighth column from 0, nothing between them.
bool zero_line_on(const GraphicsScreen& screen, int y) {
  for (int x = 0; x <= 639; ++x) {
    const bool dot = x % 8 == 0;
    if (x != 639 && screen.pixel(x, y) != dot) return false;
  }
  return true;
}

/// A session with data set TEST loaded and thresholds and the transition-drawing option set.
struct Loaded : Session {
  explicit Loaded(const Energies& energies) : Session("N") {
    write_data_set("TEST", energies);
    run("RD");
  }
  /// One diagram: its pause is suppressed, any key ends it.
  const GraphicsScreen& draw(const std::string& command) {
    console.add_input(" ");
    run(command);
    return program.screen;
  }
};

// ---- level bars ------------------------------------------------------------------------------

TEST(diagrams, one_spin_two_bars_centred_on_column_320) {
  TempFolder folder;
  Loaded session({{-30}, {70}});  // the second level has the higher energy
  const GraphicsScreen& fz = session.draw("FZ");
  const std::vector<std::pair<int, int>> bar = {{160, 480}};
  EXPECT_EQ(bars_in_row(fz, 20), bar);
  EXPECT_EQ(bars_in_row(fz, 180), bar);
  EXPECT_EQ(session.program.level_row[1], 20);
  EXPECT_EQ(session.program.level_row[2], 180);
  EXPECT_TRUE(shows_text(fz, 2, 2, "Fz-level diagram--"));
  ASSERT_EQ(session.console.graphics_shown(), 1);  // the diagram shown is the one drawn
  EXPECT_TRUE(*session.console.graphics() == fz);
  EXPECT_EQ(session.console.picture_name(), "TEST.fz.png");

  const GraphicsScreen& energy = session.draw("EN");
  EXPECT_EQ(session.program.level_row[2], 20);
  EXPECT_EQ(session.program.level_row[1], 180);
  EXPECT_EQ(bars_in_row(energy, 20), bar);
  EXPECT_EQ(bars_in_row(energy, 180), bar);
  EXPECT_TRUE(shows_text(energy, 2, 2, "Energy level diagram--"));
  EXPECT_EQ(session.console.picture_name(), "TEST.en.png");
  // Energy 0 lies at 20 + 70 × 1.6 = 132: the only other row drawn, 80 dots.
  EXPECT_EQ(rows_drawn(energy, 17), (std::vector<int>{20, 132, 180}));
  EXPECT_TRUE(zero_line_on(energy, 132));
}

TEST(diagrams, two_spins_in_the_fz_diagram) {
  TempFolder folder;
  Loaded session(ladder(2));
  const GraphicsScreen& screen = session.draw("FZ");
  EXPECT_EQ(rows_drawn(screen, 17), (std::vector<int>{20, 100, 180}));
  EXPECT_EQ(bars_in_row(screen, 20), (std::vector<std::pair<int, int>>{{240, 400}}));
  // Fz 0 is the middle row: the zero line's dots lie on it too.
  EXPECT_EQ(bars_in_row(screen, 100), (std::vector<std::pair<int, int>>{{213 - 80, 213 + 80}, {427 - 80, 427 + 80}}));
  EXPECT_EQ(bars_in_row(screen, 180), (std::vector<std::pair<int, int>>{{240, 400}}));
  for (int x = 0; x < 640; x += 8) EXPECT_TRUE(screen.pixel(x, 100)) << x;
}

TEST(diagrams, seven_spins_bars_of_eleven_pixels_35_in_each_middle_row) {
  TempFolder folder;
  Loaded session(ladder(7));
  const GraphicsScreen& screen = session.draw("FZ");
  // Fz = 0.5 and -0.5 at 100 -+ 80 / 7.
  for (int row : {89, 111}) {
    SCOPED_TRACE(row);
    const auto bars = bars_in_row(screen, row);
    ASSERT_EQ(bars.size(), 35u);
    for (int j = 1; j <= 35; ++j) {
      const int x = static_cast<int>(std::lround(j * 640.0f / 36.0f));
      EXPECT_EQ(bars[j - 1], std::make_pair(x - 5, x + 5)) << "bar " << j;
    }
  }
  EXPECT_EQ(rows_drawn(screen, 17), (std::vector<int>{20, 43, 66, 89, 100, 111, 134, 157, 180}));
  EXPECT_EQ(bars_in_row(screen, 20), (std::vector<std::pair<int, int>>{{315, 325}}));
}

// ---- the zero line ---------------------------------------------------------------------------

TEST(diagrams, zero_line_below_the_levels_or_off_the_screen) {
  struct Case {
    Energies energies;
    int zero_row;  // -1: off the screen
  };
  // All energies positive: 0 lies below the lowest level, at 20 + 110 × 1.6 = 196, or off the
  // screen at 20 + 1100 × 1.6.
  const Case cases[] = {{{{10}, {110}}, 196}, {{{1000}, {1100}}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zero_row);
    TempFolder folder;
    Loaded session(c.energies);
    const GraphicsScreen& screen = session.draw("EN");
    if (c.zero_row > 0) {
      EXPECT_EQ(rows_drawn(screen, 17), (std::vector<int>{20, 180, c.zero_row}));
      EXPECT_TRUE(zero_line_on(screen, c.zero_row));
    } else {
      EXPECT_EQ(rows_drawn(screen, 17), (std::vector<int>{20, 180}));
    }
  }
}

TEST(diagrams, equal_extremes_are_refused_before_a_pixel_is_drawn) {
  EXPECT_THROW(vertical_scale(0, 0), Failure);        // nothing loaded
  EXPECT_THROW(vertical_scale(25, 25), Failure);      // all levels equal
  EXPECT_THROW(vertical_scale(3e38f, -3e38f), Failure);  // a span beyond the single-precision range
  const VerticalScale fz = vertical_scale(1.5f, -1.5f);
  EXPECT_EQ(row_of(1.5f, fz), 20);
  EXPECT_EQ(row_of(-1.5f, fz), 180);
  EXPECT_EQ(row_of(0, fz), 100);
}

// ---- transitions -------------------------------------------------------------------------------

/// Two spins in the Fz diagram: levels 1 (320, 20), 2 (213, 100), 3 (427, 100), 4 (320, 180).
/// The transitions 1-2, 1-3, 2-4, 3-4 cross the rows 60 and 140 half-way, at columns 266 or 267
/// and 373 or 374.
struct Crossing {
  int row;
  int column;
  double intensity;
};
constexpr Crossing kCrossings[] = {{60, 266, 0.1}, {60, 373, 0.05}, {140, 266, 1.0}, {140, 373, 0.5}};

struct WithTransitions : Loaded {
  WithTransitions() : Loaded(ladder(2)) {
    write_lines("TEST", {{2.001, 0, kCrossings[0].intensity},
                         {3.001, 0, kCrossings[1].intensity},
                         {4.002, 0, kCrossings[2].intensity},
                         {4.003, 0, kCrossings[3].intensity}});
    console.add_input("N");
    run("RD");
    program.transition_drawing = 1;
  }
};

/// Which crossings show a line, with nothing else in rows 60 and 140.
std::vector<bool> crossings_drawn(const GraphicsScreen& screen) {
  std::vector<bool> drawn;
  for (const Crossing& crossing : kCrossings) {
    drawn.push_back(screen.pixel(crossing.column, crossing.row) || screen.pixel(crossing.column + 1, crossing.row));
  }
  for (int row : {60, 140}) {
    for (const auto& run : runs_in_row(screen, row)) {
      const bool near_a_crossing = (run.first >= 265 && run.second <= 268) || (run.first >= 372 && run.second <= 375);
      EXPECT_TRUE(near_a_crossing) << "row " << row << " columns " << run.first << ".." << run.second;
    }
  }
  return drawn;
}

TEST(diagrams, transitions_inside_the_window_join_the_level_centres) {
  TempFolder folder;
  WithTransitions session;
  session.program.threshold1 = 0.1f;  // as TH leaves 0.1 and 0
  session.program.threshold2 = 1.00001f;
  const GraphicsScreen& screen = session.draw("FZ");
  EXPECT_EQ(crossings_drawn(screen), (std::vector<bool>{true, false, true, true}));
  EXPECT_TRUE(shows_text(screen, 24, 2, "Intensity range: 0.10000 -  1.00001"));
  // The lines end on the centres of the bars they join.
  for (auto [x, y] : {std::pair{320, 21}, std::pair{214, 99}, std::pair{320, 179}}) {
    EXPECT_TRUE(screen.pixel(x, y) || screen.pixel(x - 1, y) || screen.pixel(x + 1, y)) << x << "," << y;
  }
}

TEST(diagrams, thresholds_0_and_0_draw_every_transition) {
  TempFolder folder;
  WithTransitions session;
  const GraphicsScreen& screen = session.draw("FZ");
  EXPECT_EQ(crossings_drawn(screen), (std::vector<bool>(4, true)));
  EXPECT_TRUE(shows_text(screen, 24, 2, "All lines plotted."));
}

TEST(diagrams, a_negative_threshold1_with_threshold2_0_shows_a_range_and_draws_every_transition) {
  TempFolder folder;
  WithTransitions session;
  session.program.threshold1 = -1;
  const GraphicsScreen& screen = session.draw("FZ");
  EXPECT_EQ(crossings_drawn(screen), (std::vector<bool>(4, true)));
  EXPECT_TRUE(shows_text(screen, 24, 2, "Intensity range:-1.00000 -  0.00000"));
}

TEST(diagrams, with_the_option_off_no_transition_and_no_window_text) {
  TempFolder folder;
  WithTransitions session;
  session.program.transition_drawing = 0;
  const GraphicsScreen& screen = session.draw("FZ");
  EXPECT_EQ(crossings_drawn(screen), (std::vector<bool>(4, false)));
  EXPECT_TRUE(shows_text(screen, 24, 2, std::string(77, ' ')));
}

TEST(diagrams, the_window_includes_both_ends) {
  EXPECT_TRUE(inside_window(0.1f, 0.1f, 1.00001f));
  EXPECT_TRUE(inside_window(1.00001f, 0.1f, 1.00001f));
  EXPECT_FALSE(inside_window(0.0999999f, 0.1f, 1.00001f));
  EXPECT_FALSE(inside_window(1.0001f, 0.1f, 1.00001f));
  EXPECT_TRUE(inside_window(5, 2, 0));  // THRESHOLD2 0: no window
}

}  // namespace
}  // namespace krv::levels::test
