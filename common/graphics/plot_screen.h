// plot_screen.h -- the plot screen set-up shared by the plotting and the energy-level programs
//
// set_up_plot_screen()   a cleared 640 x 200 screen, yellow on black, with the plot frame
// draw_plot_frame()      the rectangle outline around the whole screen
#pragma once

#include <string_view>

#include "graphics_screen.h"

namespace krv::plotting {

/// The plot screen set-up before every plot and diagram: the display goes to text mode and then
/// to the 640 x 200 two-colour graphics mode, which clears it; the value 14 in the adapter's
/// colour-select register makes the foreground yellow on the black background; then the plot
/// frame is drawn.
void set_up_plot_screen(GraphicsScreen& screen);

/// The `plot frame`: the rectangle outline from (0,0) to (639,199) in the foreground colour.
void draw_plot_frame(GraphicsScreen& screen);

/// A pixel row or column as the 16-bit integer coordinates of the graphics statements take it;
/// beyond that range an overflow (Failure), never a wrapped coordinate.
int pixel_coordinate(float value, std::string_view what);

}  // namespace krv::plotting
