// The stick plot, the Lorentzian plot, the rescale and the annotations, checked on the pixels of
// the in-memory graphics screen and on the spectrum buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "krv5_fixture.h"
#include "plot_screen.h"

namespace krv::plotting {
namespace {

using test::cells_read;
using test::failure_text;
using test::Session;
using test::rows_set;

/// The plot screen with sticks from the baseline up to the given rows.
GraphicsScreen framed_with_sticks(std::initializer_list<std::pair<int, int>> column_and_top) {
  GraphicsScreen screen;
  set_up_plot_screen(screen);
  for (const auto& [x, top] : column_and_top) screen.draw_line(x, 172, x, top);
  return screen;
}

/// The columns of the buffer that hold a value other than 0.
std::vector<int> filled_columns(const SpectrumBuffer& spectrum) {
  std::vector<int> columns;
  for (int x = 0; x < kPlotColumns; ++x) {
    if (spectrum[x] != 0) columns.push_back(x);
  }
  return columns;
}

// ---- SP -------------------------------------------------------------------------------------

// 300 MHz, 10 to 0 ppm: H = 639 / -3000 pixels per Hz; 1500 and 1501 Hz both fall into column 319,
// 600 Hz into column 511.
TEST(stick_plot, two_lines_in_one_column_add_up_into_one_stick) {
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{1500, 1}, {1501, 1}, {600, 1.5f}});
  stick_plot(f.program);

  EXPECT_FLOAT_EQ(f.program.spectrum[319], 0.8f);  // 2, the largest, normalised to VG
  EXPECT_FLOAT_EQ(f.program.spectrum[511], 0.6f);
  EXPECT_EQ(filled_columns(f.program.spectrum), (std::vector<int>{319, 511}));
  // floor(0.2 x 172) = 34 and floor(0.4 x 172) = 68; nothing below the baseline row 172.
  EXPECT_TRUE(f.program.screen == framed_with_sticks({{319, 34}, {511, 68}}));
  EXPECT_TRUE(f.program.screen.pixel(319, 34));
  EXPECT_FALSE(f.program.screen.pixel(319, 33));
  EXPECT_FALSE(f.program.screen.pixel(319, 173));

  EXPECT_EQ(f.console.screen(),
            "\f\nNow producing stick plot. Please stand by.\n\n"
            "After plot completed, hit any key to get back to command mode and text screen.\n\n"
            "\nResolution:  4.694836 Hz\n\n\a");
  EXPECT_EQ(f.console.pending_input(), "");  // the key that ends the plot
}

TEST(stick_plot, lines_exactly_on_the_limits_count) {
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{3000, 1}, {0, 1}, {1500, 0.5f}});
  stick_plot(f.program);
  EXPECT_FLOAT_EQ(f.program.spectrum[0], 0.8f);  // the high limit: column 0
  const std::vector<int> columns = filled_columns(f.program.spectrum);
  ASSERT_EQ(columns.size(), 3u);
  // The low limit: column 639, or 638 through the single-precision rounding of H.
  EXPECT_TRUE(columns[2] == 638 || columns[2] == 639) << columns[2];
  EXPECT_FLOAT_EQ(f.program.spectrum[columns[2]], 0.8f);
  EXPECT_EQ(rows_set(f.program.screen, 319).front(), 0);  // the frame
  EXPECT_EQ(rows_set(f.program.screen, 319)[1], 103);     // floor(0.6 x 172)
}

TEST(stick_plot, gain_of_one_reaches_the_top_row_and_more_is_clipped_there) {
  for (float gain : {1.0f, 1.5f, 150.0f}) {
    SCOPED_TRACE(gain);
    Session f(" ");
    test::load(f.program, 300, 3000, 0, {{1500, 2}, {600, 0.5f}});
    f.program.vertical_gain = gain;
    stick_plot(f.program);
    const int second_top = std::max(0, static_cast<int>(std::floor((1 - 0.25f * gain) * 172)));
    EXPECT_TRUE(f.program.screen == framed_with_sticks({{319, 0}, {511, second_top}}));
  }
}

TEST(stick_plot, a_gain_whose_rows_overflow_the_coordinates_ends_in_the_trap) {
  // (1 - 200) x 172 is below the 16-bit coordinates the graphics statements take.
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{1500, 1}});
  f.program.vertical_gain = 200;
  EXPECT_EQ(failure_text([&] { stick_plot(f.program); }), "stick row: overflow");
}

TEST(stick_plot, lines_outside_the_limits_are_ignored_even_when_largest) {
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{4000, 10}, {-100, 10}, {3000.5f, 10}, {1500, 1}});
  stick_plot(f.program);
  EXPECT_EQ(filled_columns(f.program.spectrum), std::vector<int>{319});
  EXPECT_FLOAT_EQ(f.program.spectrum[319], 0.8f);
  EXPECT_TRUE(f.program.screen == framed_with_sticks({{319, 34}}));
}

TEST(stick_plot, divisions_by_zero_end_in_the_trap_before_any_pixel) {
  struct Case {
    const char* label;
    float high_hz, low_hz;
    std::vector<std::pair<float, float>> lines;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a lone line of intensity 0", 3000, 0, {{1500, 0}}, "spectrum normalisation: division by zero"},
      {"no line inside the limits", 3000, 0, {{4000, 1}, {-1, 1}}, "spectrum normalisation: division by zero"},
      {"equal limits", 1500, 1500, {{1500, 1}}, "horizontal scale: division by zero"},
      {"nothing loaded", 0, 0, {}, "horizontal scale: division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session f(" ");
    test::load(f.program, 300, c.high_hz, c.low_hz, c.lines);
    f.program.screen.draw_line(5, 5, 50, 50);  // the previous plot
    const GraphicsScreen before = f.program.screen;
    EXPECT_EQ(failure_text([&] { stick_plot(f.program); }), c.reason);
    EXPECT_TRUE(f.program.screen == before);
    EXPECT_EQ(f.console.pending_input(), " ");  // no wait for the key
  }
}

TEST(plot_limits, low_limit_above_the_high_one_is_refused_before_the_plot) {
  for (auto command : {stick_plot, lorentzian_plot}) {
    Session f;
    test::load(f.program, 300, 1000, 2000, {{1500, 1}});
    f.program.spectrum[7] = 0.5f;
    command(f.program);
    EXPECT_EQ(f.console.screen(), "\a\nIllegal range.  Check values of upper and lower frequencies.\n");
    EXPECT_EQ(f.program.spectrum[7], 0.5f);  // the buffer keeps the last curve
    EXPECT_EQ(f.program.screen.set_pixel_count(), 0u);
  }
}

TEST(plot_screen, every_plot_is_framed) {
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{1500, 1}});
  stick_plot(f.program);
  for (int x = 0; x < GraphicsScreen::kWidth; ++x) {
    ASSERT_TRUE(f.program.screen.pixel(x, 0) && f.program.screen.pixel(x, 199)) << x;
  }
  for (int y = 0; y < GraphicsScreen::kHeight; ++y) {
    ASSERT_TRUE(f.program.screen.pixel(0, y) && f.program.screen.pixel(639, y)) << y;
  }
}

// ---- LP -------------------------------------------------------------------------------------

// Limits 639 Hz and 0 Hz make one column one hertz (H = -1): a line at f Hz stands in column
// floor(639 - f), and a linewidth of 10 Hz spans 10 columns (W = 0.2).
constexpr float kHzPerColumnHigh = 639;

TEST(lorentzian_plot, one_line_peaks_at_the_gain_and_falls_to_half_at_half_a_linewidth) {
  Session f("10\n ");
  test::load(f.program, 100, kHzPerColumnHigh, 0, {{320, 1}});
  lorentzian_plot(f.program);
  const SpectrumBuffer& y = f.program.spectrum;

  EXPECT_EQ(f.program.linewidth_hz, 10);
  EXPECT_FLOAT_EQ(y[319], 0.8f);
  EXPECT_FLOAT_EQ(y[314], 0.4f);
  EXPECT_FLOAT_EQ(y[324], 0.4f);
  EXPECT_FLOAT_EQ(spectrum_maximum(y), 0.8f);
  // The tail stops where it falls below 0.001 of the maximum: 158 columns out it is still
  // 0.8 / (1 + 31.6^2) > 0.0008, at 159 it is below.
  EXPECT_GT(y[319 + 158], 0);
  EXPECT_EQ(y[319 + 159], 0);
  EXPECT_GT(y[319 - 158], 0);
  EXPECT_EQ(y[319 - 159], 0);

  // The curve: nearest(0.2 x 172) = 34 at the peak, nearest(0.6 x 172) = 103 at half height; it
  // starts at the baseline in column 0 and is joined column by column, so every column is drawn.
  const GraphicsScreen& screen = f.program.screen;
  EXPECT_EQ(rows_set(screen, 319)[1], 34);
  EXPECT_TRUE(screen.pixel(324, 103));
  EXPECT_TRUE(screen.pixel(314, 103));
  EXPECT_EQ(rows_set(screen, 100), (std::vector<int>{0, 172, 199}));  // far from the line: the baseline
  EXPECT_EQ(f.console.pending_input(), "");

  EXPECT_EQ(f.console.screen(),
            "\f\nRoutine to produce Lorentzian plot.\n\nCurrent linewidth:  .5 \n\n\n"
            "Enter new linewidth (or hit <Return> to keep old): 10\n"
            "\nResolution:  1 Hz\n\n"
            "This may take a while.  To pass the time, things will be displayed on the\n"
            " screen as they are generated.\n\n"
            "After plot completed, hit any key to resume with text screen.\n\a");
}

TEST(lorentzian_plot, coincident_lines_are_one_line_of_their_summed_height) {
  Session f("10\n ");
  test::load(f.program, 100, kHzPerColumnHigh, 0, {{320, 1}, {319.5f, 1}, {100, 1}});  // columns 319, 319, 539
  lorentzian_plot(f.program);
  EXPECT_FLOAT_EQ(f.program.spectrum[319], 0.8f);
  EXPECT_FLOAT_EQ(f.program.spectrum[539], 0.4f);
  EXPECT_FLOAT_EQ(f.program.spectrum[544], 0.2f);
}

TEST(lorentzian_plot, tails_are_cut_at_the_screen_edge) {
  Session f("10\n ");
  test::load(f.program, 100, kHzPerColumnHigh, 0, {{637, 1}, {0, 1}});  // columns 2 and 639
  lorentzian_plot(f.program);
  const SpectrumBuffer& y = f.program.spectrum;
  EXPECT_FLOAT_EQ(y[639], 0.8f);
  EXPECT_FLOAT_EQ(y[634], 0.4f);
  EXPECT_FLOAT_EQ(y[2], 0.8f);
  EXPECT_FLOAT_EQ(y[0], 0.8f / 1.16f);  // two columns, u = 0.4; the rest of the tail is lost
  EXPECT_TRUE(f.program.screen.pixel(1, static_cast<int>(std::round((1 - y[1]) * 172))));
}

TEST(lorentzian_plot, a_linewidth_below_one_column_gives_narrow_spikes) {
  Session f("0.5\n ");
  test::load(f.program, 100, kHzPerColumnHigh, 0, {{320, 1}});
  lorentzian_plot(f.program);  // W = 4
  const std::vector<int> columns = filled_columns(f.program.spectrum);
  EXPECT_EQ(columns.front(), 319 - 7);  // 0.8 / (1 + 28^2) still above 0.0008, 0.8 / (1 + 32^2) not
  EXPECT_EQ(columns.back(), 319 + 7);
}

TEST(lorentzian_plot, only_a_positive_linewidth_replaces_the_old_one) {
  struct Case {
    std::string answer;
    float linewidth_hz;
  };
  for (const Case& c : {Case{"\n", 0.5f}, Case{"-3\n", 0.5f}, Case{"2.5\n", 2.5f}}) {
    SCOPED_TRACE(c.answer);
    Session f(c.answer + " ");
    test::load(f.program, 100, kHzPerColumnHigh, 0, {{320, 1}});
    lorentzian_plot(f.program);
    EXPECT_EQ(f.program.linewidth_hz, c.linewidth_hz);
  }
}

// ---- NH and VG ------------------------------------------------------------------------------

TEST(rescale_plot, scale_applies_to_one_replot_and_the_gain_stays) {
  Session f("10\n ");
  test::load(f.program, 100, kHzPerColumnHigh, 0, {{320, 1}});
  lorentzian_plot(f.program);

  f.console.add_input("0.4\n ");
  rescale_plot(f.program);
  EXPECT_FLOAT_EQ(f.program.spectrum[319], 0.4f);  // the buffer stays at the scale
  EXPECT_FLOAT_EQ(f.program.spectrum[314], 0.2f);
  EXPECT_EQ(f.program.vertical_gain, 0.8f);
  // Half the default height: 0.6 x 172 = 103.2 rows down at the peak.
  EXPECT_EQ(rows_set(f.program.screen, 319)[1], 103);
  EXPECT_NE(f.console.screen().find("Current scale factor:   .8 \n\n"
                                    "Enter new scale factor (or hit <Return> to keep old): 0.4\n"),
            std::string::npos);

  f.console.add_input("\n ");  // Return keeps the gain
  rescale_plot(f.program);
  EXPECT_FLOAT_EQ(f.program.spectrum[319], 0.8f);
  EXPECT_EQ(rows_set(f.program.screen, 319)[1], 34);
}

TEST(rescale_plot, an_empty_buffer_ends_in_the_trap_and_keeps_the_gain) {
  Session f("0.4\n ");
  EXPECT_EQ(failure_text([&] { rescale_plot(f.program); }), "spectrum normalisation: division by zero");
  EXPECT_EQ(f.program.vertical_gain, 0.8f);
}

TEST(rescale_plot, after_a_stick_plot_joins_the_sticks_into_a_curve) {
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{1500, 1}});
  stick_plot(f.program);
  f.console.add_input("\n ");
  rescale_plot(f.program);
  // From the baseline in column 318 up to the stick's top in 319 and down again in 320: the
  // climb is shared between the neighbouring columns.
  const GraphicsScreen& screen = f.program.screen;
  EXPECT_TRUE(screen.pixel(319, 34));
  EXPECT_FALSE(screen.pixel(319, 33));
  EXPECT_TRUE(screen.pixel(318, 172));
  EXPECT_TRUE(screen.pixel(320, 172));
  EXPECT_FALSE(screen.pixel(319, 172));
  EXPECT_GT(rows_set(screen, 318).size(), 60u);
  EXPECT_GT(rows_set(screen, 320).size(), 60u);
}

TEST(vertical_gain, only_a_positive_value_replaces_the_gain) {
  struct Case {
    std::string answer;
    float gain;
  };
  for (const Case& c : {Case{"\n", 0.8f}, Case{"-1\n", 0.8f}, Case{"0\n", 0.8f}, Case{"1.5\n", 1.5f}}) {
    SCOPED_TRACE(c.answer);
    Session f(c.answer);
    set_vertical_gain(f.program);
    EXPECT_EQ(f.program.vertical_gain, c.gain);
    EXPECT_TRUE(f.console.screen().starts_with(
        "\f\nEnter 'normalization' constant.  This must be between 0 and 1 for plot to be\n"
        " contained within the vertical scale.\n\nCurrent value:  .8 \n\n"
        "Enter new value (or hit <Return> to keep old): "));
  }
}

// ---- annotation cells -----------------------------------------------------------------------

constexpr std::string_view kRanges300 = "  300.00 MHz       Range:  10.00 - 0.00 PPM";

TEST(annotation, range_annotation_and_title_on_the_stick_plot) {
  Session f(" ");
  test::load(f.program, 300, 3000, 0, {{1500, 1}});
  f.program.range_flag = 1;
  f.program.title_flag = 1;
  f.program.title = "ABX, 300 MHz";
  stick_plot(f.program);
  EXPECT_TRUE(cells_read(f.program.screen, 2, 2, kRanges300));
  EXPECT_TRUE(cells_read(f.program.screen, 2, 2 + kRanges300.size(), " "));  // nothing after the ranges
  EXPECT_TRUE(cells_read(f.program.screen, 24, 2, "ABX, 300 MHz"));
  EXPECT_TRUE(f.console.screen().ends_with("\a\n"));  // a line end after the key
}

TEST(annotation, lorentzian_plot_continues_the_row_with_the_linewidth) {
  Session f("\n ");
  test::load(f.program, 300, 3000, 0, {{1500, 1}});
  f.program.range_flag = 1;
  lorentzian_plot(f.program);
  EXPECT_TRUE(cells_read(f.program.screen, 2, 2, std::string(kRanges300) + "     Resolution:   0.50 Hz"));
  EXPECT_TRUE(cells_read(f.program.screen, 24, 2, std::string(78, ' ')));  // no title
}

TEST(annotation, ppm_masks_grow_with_the_value) {
  struct Case {
    float high_hz, low_hz;
    std::string text;
  };
  const std::vector<Case> cases = {
      {300000, 30000, "  100.00 MHz       Range:  3000.00 - 300.00 PPM"},
      {9990, 999, "  100.00 MHz       Range:  99.90 - 9.99 PPM"},
      {50, -100, "  100.00 MHz       Range:  0.50 - %-1  PPM"},  // -1.00 needs two places before the point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Session f(" ");
    test::load(f.program, 100, c.high_hz, c.low_hz, {{c.low_hz, 1}});
    f.program.range_flag = 1;
    stick_plot(f.program);
    EXPECT_TRUE(cells_read(f.program.screen, 2, 2, c.text));
  }
}

TEST(annotation, a_title_longer_than_the_row_is_kept_and_drawn_to_the_edge) {
  std::string title;
  for (int i = 0; i < 100; ++i) title += static_cast<char>('A' + i % 26);
  Session f(title + "\n ");
  enter_title(f.program);
  EXPECT_EQ(f.program.title, title);
  EXPECT_EQ(f.program.title_flag, 1);

  test::load(f.program, 300, 3000, 0, {{1500, 1}});
  stick_plot(f.program);
  EXPECT_TRUE(cells_read(f.program.screen, 24, 2, title.substr(0, 79)));  // columns 2 to 80
  EXPECT_TRUE(cells_read(f.program.screen, 24, 80, title.substr(78, 1)));
}

}  // namespace
}  // namespace krv::plotting
