// stick_plot.cpp -- SP, and the plot steps the Lorentzian plot shares: the illegal-range check,
// the plot set-up, the stick accumulation and its normalisation
#include <algorithm>
#include <cmath>

#include "failure.h"
#include "krv5.h"
#include "number_form.h"
#include "plot_screen.h"

namespace krv::plotting {

bool illegal_range(Krv5& krv5) {
  if (!(krv5.low_limit_hz > krv5.high_limit_hz)) return false;
  Console& console = krv5.console;
  console.beep();
  console.write_lines({"", "Illegal range.  Check values of upper and lower frequencies."});
  krv5.pause();
  return true;
}

void set_up_plot(Krv5& krv5) {
  // H = 639 / (LF - HF), negative: frequencies fall to the right. Equal limits (both 0 before
  // RD) make this a division by zero.
  const float span_hz = checked(krv5.low_limit_hz - krv5.high_limit_hz, "frequency range");
  krv5.horizontal_scale = checked_quotient(kPlotColumns - 1, span_hz, "horizontal scale");
  const float resolution_hz = checked_quotient(-1, krv5.horizontal_scale, "resolution");
  krv5.console.write_lines({"", "Resolution: " + general_form(resolution_hz) + "Hz", ""});
  krv5.spectrum.fill(0);
}

void accumulate_sticks(Krv5& krv5) {
  const float high = krv5.high_limit_hz;
  const float low = krv5.low_limit_hz;
  SpectrumBuffer& y = krv5.spectrum;
  for (const SingleLineEntry& line : krv5.lines) {
    // Lines exactly on a limit count.
    if (line.frequency > high || line.frequency < low) continue;
    const int x = pixel_coordinate(std::floor((line.frequency - high) * krv5.horizontal_scale), "stick column");
    if (x < 0 || x >= kPlotColumns) continue;
    y[x] = checked(y[x] + line.intensity, "stick height");
  }
  normalise_spectrum(y, krv5.vertical_gain);
}

float spectrum_maximum(const SpectrumBuffer& spectrum) {
  float maximum = 0;
  for (float value : spectrum) maximum = std::max(maximum, value);
  return maximum;
}

void normalise_spectrum(SpectrumBuffer& spectrum, float gain) {
  const float maximum = spectrum_maximum(spectrum);
  // No positive column (no line inside the limits, an empty buffer) is a division by zero.
  if (maximum == 0) throw Failure("spectrum normalisation: division by zero");
  for (float& value : spectrum) value = checked_quotient(checked(value * gain, "spectrum normalisation"), maximum, "spectrum normalisation");
}

namespace {

/// Each non-empty column as a vertical line up from the baseline; values above full scale are
/// clipped at the top row, columns of 0 or less draw nothing.
void draw_sticks(Krv5& krv5) {
  const float baseline = krv5.baseline_row;
  const int baseline_y = static_cast<int>(baseline);
  for (int x = 0; x < kPlotColumns; ++x) {
    int y = pixel_coordinate(std::floor((1 - krv5.spectrum[x]) * baseline), "stick row");
    y = std::max(y, 0);
    if (y < baseline_y) krv5.screen.draw_line(x, baseline_y, x, y);
  }
}

}  // namespace

void stick_plot(Krv5& krv5) {
  if (illegal_range(krv5)) return;
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Now producing stick plot. Please stand by.",
      "",
      "After plot completed, hit any key to get back to command mode and text screen.",
      "",
  });
  set_up_plot(krv5);
  accumulate_sticks(krv5);
  set_up_plot_screen(krv5.screen);
  draw_sticks(krv5);
  if (krv5.title_flag == 1) draw_title(krv5);
  if (krv5.range_flag == 1) draw_range_annotation(krv5);
  show_plot(krv5, "sp");
}

}  // namespace krv::plotting
