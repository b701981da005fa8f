#include "plot_screen.h"

#include <cstdint>
#include <limits>
#include <string>

#include "failure.h"

namespace krv::plotting {

void set_up_plot_screen(GraphicsScreen& screen) {
  // The mode switch clears the screen. The colour-select value 14 (yellow) has no counterpart
  // here: the screen holds only foreground and background, and whoever shows it draws the
  // foreground in the adapter's yellow.
  screen.clear();
  draw_plot_frame(screen);
}

void draw_plot_frame(GraphicsScreen& screen) {
  screen.draw_rectangle(0, 0, GraphicsScreen::kWidth - 1, GraphicsScreen::kHeight - 1);
}

int pixel_coordinate(float value, std::string_view what) {
  if (!(value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max())) {
    throw Failure(std::string(what) + ": overflow");
  }
  return static_cast<int>(value);
}

}  // namespace krv::plotting
