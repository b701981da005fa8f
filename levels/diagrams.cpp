// diagrams.cpp -- EN and FZ: the energy-level and the Fz-level diagram, their geometry, their
// drawing on the graphics screen and their showing
#include <algorithm>
#include <cmath>
#include <string>

#include "failure.h"
#include "picture.h"
#include "krv6.h"
#include "number_form.h"
#include "plot_screen.h"

namespace krv::levels {

namespace {

constexpr int kLastColumn = GraphicsScreen::kWidth - 1;
constexpr int kLastRow = GraphicsScreen::kHeight - 1;
/// The dotted zero line has a dot in every eighth column: 80 dots.
constexpr int kZeroLineSpacing = 8;

/// A line end moved to the nearest screen edge, as the diagram's lines are drawn.
Segment on_screen(int x1, int y1, int x2, int y2) {
  return Segment{std::clamp(x1, 0, kLastColumn), std::clamp(y1, 0, kLastRow), std::clamp(x2, 0, kLastColumn),
                 std::clamp(y2, 0, kLastRow)};
}

std::string window_text(float threshold1, float threshold2) {
  if (threshold1 == 0 && threshold2 == 0) return "All lines plotted.";
  return "Intensity range:" + masked_form("##.#####", threshold1) + " - " + masked_form("##.#####", threshold2);
}

void draw_diagram(GraphicsScreen& screen, const DiagramLayout& layout) {
  plotting::set_up_plot_screen(screen);
  screen.write_text(2, 2, layout.caption);
  if (layout.zero_row) {
    for (int x = 0; x <= kLastColumn; x += kZeroLineSpacing) screen.set_pixel(x, *layout.zero_row);
  }
  for (const Segment& bar : layout.bars) screen.draw_line(bar.x1, bar.y1, bar.x2, bar.y2);
  if (layout.window_text.empty()) return;
  screen.write_text(24, 2, layout.window_text);
  for (const Segment& line : layout.transitions) screen.draw_line(line.x1, line.y1, line.x2, line.y2);
}

/// The finished diagram shown (and written as the picture named by the data set and the suffix),
/// then any key awaited (no echo, no beep); the command loop brings the text screen back.
void show_diagram(Krv6& krv6, std::string_view picture_suffix) {
  show_picture(krv6.console, krv6.screen, krv6.data_set_name + std::string(picture_suffix));
  krv6.console.read_key();
}

/// The rows of the levels from their values, the diagram drawn and shown. A failure leaves the
/// level rows of the previous diagram.
void plot_levels(Krv6& krv6, DiagramMode mode, const std::array<float, kMaxLevels + 1>& value, float top,
                 float bottom) {
  const VerticalScale scale = vertical_scale(top, bottom);
  std::array<std::int16_t, kMaxLevels + 1> rows{};
  for (int k = 1; k <= krv6.levels.function_count; ++k) rows[k] = row_of(value[k], scale);
  krv6.level_row = rows;
  krv6.diagram_mode = mode;
  draw_diagram(krv6.screen, lay_out_diagram(krv6, mode, scale));
  show_diagram(krv6, mode == DiagramMode::energy_levels ? ".en.png" : ".fz.png");
}

}  // namespace

// ---- geometry -------------------------------------------------------------------------------

// Every single-precision step is checked on its own: an infinity or a NaN must never reach a row.

VerticalScale vertical_scale(float top, float bottom) {
  const float span = bottom - top;
  checked(span, "level range");
  if (span == 0) throw Failure("level range: division by zero (no levels loaded, or all levels equal)");
  VerticalScale scale;
  scale.s = kDiagramHeight / span;
  checked(scale.s, "level scale");
  const float top_row_offset = top * scale.s;
  checked(top_row_offset, "level scale");
  scale.c = kTopMargin - top_row_offset;
  checked(scale.c, "level scale");
  return scale;
}

std::int16_t row_of(float u, const VerticalScale& scale) {
  const float offset = u * scale.s;
  checked(offset, "level row");
  const float y = std::round(offset + scale.c);
  checked(y, "level row");
  return static_cast<std::int16_t>(plotting::pixel_coordinate(y, "level row"));
}

bool inside_window(float r, float threshold1, float threshold2) {
  return threshold2 == 0 || (r >= threshold1 && r <= threshold2);
}

DiagramLayout lay_out_diagram(const Krv6& krv6, DiagramMode mode, const VerticalScale& scale) {
  const LevelTables& tables = krv6.levels;
  DiagramLayout layout;
  layout.caption = mode == DiagramMode::energy_levels ? "Energy level diagram--" : "Fz-level diagram--";

  // The row of the value 0; off the screen there are no dots.
  const float y0 = std::round(scale.c);
  if (y0 >= 0 && y0 <= kLastRow) layout.zero_row = static_cast<int>(y0);

  const int h = tables.spin_count >= 1 ? kBarHalfLength[tables.spin_count - 1] : 0;
  for (int k = 1; k <= tables.function_count; ++k) {
    const int x = tables.column[k];
    const int y = krv6.level_row[k];
    layout.bars.push_back(on_screen(x - h, y, x + h, y));
  }

  if (krv6.transition_drawing == 0) return layout;
  layout.window_text = window_text(krv6.threshold1, krv6.threshold2);
  for (const Transition& transition : tables.transitions) {
    if (!inside_window(transition.intensity, krv6.threshold1, krv6.threshold2)) continue;
    const int a = transition.lower_level;
    const int b = transition.upper_level;
    layout.transitions.push_back(
        on_screen(tables.column[a], krv6.level_row[a], tables.column[b], krv6.level_row[b]));
  }
  return layout;
}

// ---- EN and FZ ------------------------------------------------------------------------------

void energy_level_plot(Krv6& krv6) {
  Console& console = krv6.console;
  console.clear_screen();
  console.write_lines({"", "Energy level plotting mode selected. "});
  krv6.pause();
  plot_levels(krv6, DiagramMode::energy_levels, krv6.levels.energy, krv6.levels.energy_maximum,
              krv6.levels.energy_minimum);
}

void fz_level_plot(Krv6& krv6) {
  Console& console = krv6.console;
  console.clear_screen();
  console.write_lines({"", "Fz-level plotting mode selected."});
  krv6.pause();
  plot_levels(krv6, DiagramMode::fz_levels, krv6.levels.fz, krv6.levels.fz_top, krv6.levels.fz_bottom);
}

}  // namespace krv::levels
