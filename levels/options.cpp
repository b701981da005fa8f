// options.cpp -- TH, the threshold window of the transitions drawn, and TR, the
// transition-drawing option
#include <cmath>
#include <limits>
#include <string>

#include "failure.h"
#include "krv6.h"
#include "yes_no_question.h"

namespace krv::levels {

namespace {

/// THRESHOLD2 when THRESHOLD1 is given alone: just above the largest intensity a transition has.
constexpr float kDefaultThreshold2 = 1.00001f;

}  // namespace

// ---- TR -------------------------------------------------------------------------------------

void select_transition_option(Krv6& krv6) {
  Console& console = krv6.console;
  console.clear_screen();
  console.write_lines({"", "Routine to select transition-plotting option.", ""});
  console.write_line(std::string("This option is currently ") + (krv6.transition_drawing == 1 ? "ON" : "OFF"));
  if (ask_yes_no(console, {.question = "Change option? ", .opening = Opening::empty_line, .beep = true})) {
    krv6.transition_drawing = krv6.transition_drawing == 0 ? 1 : 0;
  }
  krv6.pause();
}

// ---- TH -------------------------------------------------------------------------------------

void enter_thresholds(Krv6& krv6) {
  Console& console = krv6.console;
  console.clear_screen();
  console.write_lines({"", "Routine to select threshold selection options.", "",
                       "The rules:  1)  If both thresholds are zero, all lines plotted.",
                       "            2)  THRESHOLD1 sets the minimum line intensity.",
                       "            3)  THRESHOLD2 sets the maximum line intensity.",
                       "                (Default:  THRESHOLD2 = 1.00001)"});
  for (;;) {
    console.write_lines({"", ""});
    krv6.threshold1 = ask_single(console, "Enter THRESHOLD1:  ");
    krv6.threshold2 = ask_single(console, "Enter THRESHOLD2:  ");
    if (krv6.threshold1 == 0 && krv6.threshold2 == 0) break;  // no window: every transition drawn
    // A negative THRESHOLD1 with THRESHOLD2 0 keeps THRESHOLD2 at 0, which leaves the window off.
    if (krv6.threshold1 >= 0 && krv6.threshold2 == 0) krv6.threshold2 = kDefaultThreshold2;
    if (krv6.threshold1 <= krv6.threshold2) break;
    console.beep();
    console.write_line();
  }
  krv6.pause();
}

}  // namespace krv::levels
