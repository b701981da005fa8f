// hand_offs.cpp -- AR and FL, the two flags that travel in the hand-over file, and XC, OL, PL
// and EN, which write the hand-over file and hand over to the calculation, listing, plotting
// and energy-level programs
#include <string_view>

#include "data_set_question.h"
#include "krv1.h"
#include "yes_no_question.h"

namespace krv::setup {

// ---- AR -------------------------------------------------------------------------------------

void set_auto_read(Krv1& krv1) {
  Console& console = krv1.console;
  const bool automatic = ask_yes_no(console, {.question = "Do you wish to have data and calculation files loaded automatically? ",
                                              .opening = Opening::cleared_screen,
                                              .beep = true,
                                              .empty_line_after = true});
  // Kept as 1 or 0 in the shared program state, so that the choice travels with the hand-over.
  // KRV1 itself starts with 0.
  krv1.auto_read_flag = automatic ? 1 : 0;
  console.write_line(automatic ? "Automatic file reading performed." : "Manual file reading will be needed.");
  krv1.pause();
}

// ---- XC -------------------------------------------------------------------------------------

void exit_to_calculation(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_line();
  // A no to either question goes back to the command loop with nothing changed. The command goes
  // by the two answers alone and does not look for the files HA writes.
  if (!plain_question(console, "Ready for calculation of frequencies and intensities? ")) return;
  console.write_line();
  if (!plain_question(console, "Are you absolutely sure? ")) return;
  // Control does not come back from here. The hand-over carries the two flags and the data set
  // name but not the spin system, which later programs can only find on disk.
  krv1.handover_to("krv2");
}

// ---- OL -------------------------------------------------------------------------------------

void use_old_results(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Ready to access old results.  Note that this bypasses all calculations!", "", ""});
  // The name replaces the current one at once. Unlike XR, no parameter file is read, so the spin
  // system in memory stays as it was, and no later question lets the user back out.
  krv1.data_set_name = ask_data_set_name(console, "Enter data set name:  ");
  console.write_line();
  // Unless the pause flag suppresses it, this holds the typed name on the screen before the next
  // step clears it.
  krv1.pause();
  console.clear_screen();
  console.write_line();
  console.write_line("Now exiting to display routine.");
  krv1.handover_to("krv4");  // the listing program receives the name just typed
}

// ---- PL -------------------------------------------------------------------------------------

void exit_to_plotting(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Ready to exit to plotting routines.", ""});
  if (!plain_question(console, "Have the necessary calculations been done? ")) return;
  // Goes with the data set name as it stands; unlike OL, this command does not ask for one.
  krv1.handover_to("krv5");
}

// ---- FL -------------------------------------------------------------------------------------

void alter_pause_flag(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine to alter 'PAUSE FLAG.'  When flag ON, pause is suppressed.  When flag",
      " is OFF, the pause is active.  This latter state is the default.",
      "",
  });
  console.write_line(krv1.pause_flag == 0 ? "Flag is currently OFF." : "Flag is currently ON.");
  if (ask_yes_no(console, {.question = "Do you wish to change the state of the flag? "})) {
    // 0 becomes 1 and any other value becomes 0, in step with the message above, which calls
    // everything but 0 ON.
    krv1.pause_flag = krv1.pause_flag == 0 ? 1 : 0;
  }
  krv1.pause();  // governed by the flag as it now stands
}

// ---- EN -------------------------------------------------------------------------------------

void exit_to_levels(Krv1& krv1) { krv1.handover_to("krv6"); }

}  // namespace krv::setup
