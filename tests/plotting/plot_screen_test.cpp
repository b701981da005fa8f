// The plot screen set-up: a cleared screen with the plot frame around it.
#include <gtest/gtest.h>

#include "graphics_screen.h"
#include "plot_screen.h"

namespace krv::plotting {
namespace {

TEST(plot_screen, set_up_leaves_only_the_frame_around_the_whole_screen) {
  GraphicsScreen screen;
  screen.draw_line(10, 10, 600, 150);  // what the previous plot left
  screen.write_text(24, 2, "old title");
  set_up_plot_screen(screen);

  constexpr int kW = GraphicsScreen::kWidth;
  constexpr int kH = GraphicsScreen::kHeight;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool on_frame = x == 0 || x == kW - 1 || y == 0 || y == kH - 1;
      ASSERT_EQ(screen.pixel(x, y), on_frame) << x << "," << y;
    }
  }

  GraphicsScreen framed;
  draw_plot_frame(framed);
  EXPECT_TRUE(framed == screen);
}

}  // namespace
}  // namespace krv::plotting
