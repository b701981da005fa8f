// annotation.cpp -- HF and LF, the plot limits entered in ppm; TI, the title; DR, the range
// annotation; and the title and range-annotation steps of the plots
#include <string>

#include "failure.h"
#include "krv5.h"
#include "number_form.h"
#include "yes_no_question.h"

namespace krv::plotting {

namespace {

/// HF and LF: the limit shown in ppm and entered in ppm, held in Hz. The current value in ppm is
/// limit / SF, which fails before the first RD (SF = 0) and leaves the limit as it was.
void enter_limit(Krv5& krv5, float& limit_hz, std::string_view heading) {
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({"", heading, ""});
  const float sf = krv5.data.spectrometer_mhz;
  const float limit_ppm = checked_quotient(limit_hz, sf, "plot limit in ppm");
  console.write_line("Current value: " + general_form(limit_ppm));
  const std::string text = ask_text(console, "Enter new value in PPM (or hit <Return> to keep old): ");
  if (text.empty()) {
    // Kept, recomputed from ppm in single precision.
    limit_hz = checked(limit_ppm * sf, "plot limit");
  } else {
    // The leading number of the text (0 when there is none) times SF, formed in double precision
    // and rounded to single; a product beyond the single range is an overflow.
    const double product = leading_value(text) * static_cast<double>(sf);
    limit_hz = checked(static_cast<float>(product), "plot limit");
  }
  krv5.pause();
}

/// The mask of a ppm value in the range annotation: two decimals, as many places before the point
/// as the value needs up to four, and one blank after.
std::string_view ppm_mask(float ppm) {
  if (ppm < 10) return "#.## ";
  if (ppm < 100) return "##.## ";
  if (ppm < 1000) return "###.## ";
  return "####.## ";
}

}  // namespace

void set_high_limit(Krv5& krv5) {
  enter_limit(krv5, krv5.high_limit_hz, "Routine to enter highest frequency to plot in PPM (left).");
}

void set_low_limit(Krv5& krv5) {
  enter_limit(krv5, krv5.low_limit_hz, "Routine to enter lowest frequency to plot in PPM (right).");
}

void enter_title(Krv5& krv5) {
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine to enter a title to appear at bottom of spectrum.",
      "",
      "Enter title on next line.  It must be no longer than 78 characters.",
  });
  // The whole line as typed, commas and quotes included. A longer title is kept; the plots draw
  // it as far as the screen's edge.
  krv5.title = console.read_line();
  krv5.title_flag = krv5.title.empty() ? 0 : 1;
}

void display_ranges(Krv5& krv5) {
  Console& console = krv5.console;
  const bool ranges =
      ask_yes_no(console, {.question = "Display ranges on plot? ", .opening = Opening::cleared_screen, .beep = true});
  krv5.range_flag = ranges ? 1 : 0;
  krv5.pause();
}

void draw_title(Krv5& krv5) { krv5.screen.write_text(24, 2, krv5.title); }

int draw_range_annotation(Krv5& krv5) {
  const float sf = krv5.data.spectrometer_mhz;
  const float high_ppm = checked_quotient(krv5.high_limit_hz, sf, "high limit in ppm");
  const float low_ppm = checked_quotient(krv5.low_limit_hz, sf, "low limit in ppm");
  std::string text = masked_form(" ####.##", sf) + " MHz       Range:  ";
  text += masked_form(ppm_mask(high_ppm), high_ppm) + "- ";
  text += masked_form(ppm_mask(low_ppm), low_ppm) + "PPM";
  return krv5.screen.write_text(2, 2, text);
}

}  // namespace krv::plotting
