// lorentzian_plot.cpp -- LP, NH and VG: the sum of Lorentzian lines over the pixel columns, the
// replot of the spectrum buffer as a curve, and the vertical gain
#include <algorithm>
#include <array>
#include <cmath>

#include "failure.h"
#include "krv5.h"
#include "number_form.h"
#include "plot_screen.h"

namespace krv::plotting {

namespace {

/// One non-empty column of the normalised stick spectrum.
struct Stick {
  int column = 0;
  float height = 0;
};

/// The `stick list`, in increasing column order; at most one entry per column.
struct StickList {
  std::array<Stick, kPlotColumns> entries{};
  int count = 0;  // K
};

StickList stick_list_of(const SpectrumBuffer& spectrum) {
  StickList sticks;
  for (int x = 0; x < kPlotColumns; ++x) {
    if (spectrum[x] > 0) sticks.entries[sticks.count++] = Stick{x, spectrum[x]};
  }
  return sticks;
}

/// The pixel row of a normalised value, nearest((1 - v) x 172), halves away from zero.
int curve_row(const Krv5& krv5, float value) {
  return pixel_coordinate(std::round((1 - value) * krv5.baseline_row), "curve row");
}

/// One tail of a line of height h in column x0, going `step` columns at a time until the screen's
/// edge or until its value falls below the cut-off, which is not added. Each value is added to
/// the buffer and shown as a dot of the line's own shape.
void add_tail(Krv5& krv5, const Stick& stick, float width_factor, float cut_off, int step) {
  for (int x = stick.column + step; x >= 0 && x < kPlotColumns; x += step) {
    const float u = static_cast<float>(x - stick.column) * width_factor;
    const float value = stick.height / checked(u * u + 1, "Lorentzian tail");
    if (value < cut_off) return;
    krv5.spectrum[x] = checked(krv5.spectrum[x] + value, "Lorentzian sum");
    krv5.screen.set_pixel(x, curve_row(krv5, value));
  }
}

/// Every stick becomes a Lorentzian h / (1 + (2 delta / w)^2) over the columns, w the linewidth in
/// columns; the lines are summed into the spectrum buffer.
void sum_lorentzians(Krv5& krv5, float width_factor) {
  const StickList sticks = stick_list_of(krv5.spectrum);
  const float cut_off = krv5.tail_cut_off * spectrum_maximum(krv5.spectrum);
  krv5.spectrum.fill(0);
  for (int k = 0; k < sticks.count; ++k) {
    const Stick& stick = sticks.entries[k];
    krv5.screen.set_pixel(stick.column, curve_row(krv5, stick.height));
    krv5.spectrum[stick.column] = checked(krv5.spectrum[stick.column] + stick.height, "Lorentzian sum");
    add_tail(krv5, stick, width_factor, cut_off, +1);
    add_tail(krv5, stick, width_factor, cut_off, -1);
  }
}

/// The replot shared by LP and NH: the buffer normalised to `gain` and drawn as a curve joined
/// column by column from the baseline at the left edge, with the annotations.
void replot(Krv5& krv5, float gain, std::string_view kind) {
  normalise_spectrum(krv5.spectrum, gain);
  GraphicsScreen& screen = krv5.screen;
  set_up_plot_screen(screen);  // this clears the dots
  int previous_x = 0;
  int previous_y = static_cast<int>(krv5.baseline_row);
  screen.set_pixel(previous_x, previous_y);
  for (int x = 0; x < kPlotColumns; ++x) {
    // Values above full scale are clipped at the top row.
    const float t = std::max((1 - krv5.spectrum[x]) * krv5.baseline_row, 0.0f);
    const int y = pixel_coordinate(std::round(t), "curve row");
    screen.draw_line(previous_x, previous_y, x, y);
    previous_x = x;
    previous_y = y;
  }
  if (krv5.title_flag == 1) draw_title(krv5);
  if (krv5.range_flag == 1) {
    // On the Lorentzian plot the field after the ranges shows the linewidth.
    const int column = draw_range_annotation(krv5);
    screen.write_text(2, column, "     Resolution:  " + masked_form("##.## Hz", krv5.linewidth_hz));
  }
  show_plot(krv5, kind);
}

}  // namespace

void lorentzian_plot(Krv5& krv5) {
  if (illegal_range(krv5)) return;
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({"", "Routine to produce Lorentzian plot.", ""});
  console.write_lines({"Current linewidth: " + general_form(krv5.linewidth_hz), "", ""});
  // Return alone (0) or a negative value keeps the old linewidth.
  const float linewidth_hz = ask_single(console, "Enter new linewidth (or hit <Return> to keep old): ");
  if (linewidth_hz > 0) krv5.linewidth_hz = linewidth_hz;

  set_up_plot(krv5);
  // W = 2 / (linewidth in pixel columns); H is negative, so W is positive.
  const float width_factor =
      checked_quotient(-2, checked(krv5.horizontal_scale * krv5.linewidth_hz, "width factor"), "width factor");
  console.write_lines({
      "This may take a while.  To pass the time, things will be displayed on the",
      " screen as they are generated.",
      "",
      "After plot completed, hit any key to resume with text screen.",
  });
  krv5.pause();

  set_up_plot_screen(krv5.screen);
  accumulate_sticks(krv5);
  sum_lorentzians(krv5, width_factor);
  replot(krv5, krv5.vertical_gain, "lp");
}

void rescale_plot(Krv5& krv5) {
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({"", "Routine to replot Lorentzian with new vertical scale.", ""});
  console.write_line("Current scale factor:  " + general_form(krv5.vertical_gain));
  const float kept_gain = krv5.vertical_gain;
  console.write_line();
  // Read straight into the gain: Return alone (0) keeps it, any other value is used.
  krv5.vertical_gain = ask_single(console, "Enter new scale factor (or hit <Return> to keep old): ");
  if (krv5.vertical_gain == 0) krv5.vertical_gain = kept_gain;
  // The scale applies to this one replot, which computes nothing new; the gain is back even when
  // the replot ends in the trap. The buffer stays normalised to the scale.
  try {
    replot(krv5, krv5.vertical_gain, "nh");
  } catch (...) {
    krv5.vertical_gain = kept_gain;
    throw;
  }
  krv5.vertical_gain = kept_gain;
}

void set_vertical_gain(Krv5& krv5) {
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Enter 'normalization' constant.  This must be between 0 and 1 for plot to be",
      " contained within the vertical scale.",
      "",
      "Current value: " + general_form(krv5.vertical_gain),
      "",
  });
  // Values above 1 are taken; the plots clip them at the top row.
  const float gain = ask_single(console, "Enter new value (or hit <Return> to keep old): ");
  if (gain > 0) krv5.vertical_gain = gain;
  krv5.pause();
}

}  // namespace krv::plotting
