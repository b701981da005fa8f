// krv4.cpp -- KRV4's start-up, banner, command loop and error trap; the menu, the two flag
// dialogues, the exits and the form feed
#include "krv4.h"

#include <array>

#include "command_loop.h"
#include "yes_no_question.h"

namespace krv::listing {

namespace {

/// The command table in the order in which the loop tests the key.
constexpr std::array<Command<Krv4>, 16> kCommands{{
    {"E", exit_to_main},
    {"W", exit_to_levels},
    {"L", list_lines},
    {"T", enter_thresholds},
    {"M", show_menu},
    {"D", display_parameters},
    {"R", read_data_set},
    {"S", sort_lines},
    {"Q", quit, true},
    {"U", retrieve_lines},
    {"C", display_line},
    {"P", exit_to_plotting},
    {"V", display_sub_block},
    {"F", alter_pause_flag},
    {"Z", form_feed},
    {"A", alter_auto_read},
}};

constexpr std::string_view kMenu[] = {
    "'A'--Alter status of auto-read option.",
    "'C'--Display a particular line.",
    "'D'--Display spectrum parameters.",
    "'E'--Exit back to main I/O routine.",
    "'F'--Check status and/or alter state of pause flag.",
    "'L'--Display spectral lines.",
    "'M'--Display this menu.",
    "'P'--Exit to plotting routines.",
    "'Q'--Quit and return to system control.",
    "'R'--Read needed data from disk (allows resetting of file name).",
    "'S'--Sort lines by frequency.",
    "'T'--Enter intensity thresholds for line printing.",
    "'U'--Retrieve lines from disk (to get back unsorted lines).",
    "'V'--Print eigenvalues and eigenvectors.",
    "'W'--Exit to energy level (or Fz) plotting routines.",
    "'Z'--Form feed to printer.",
};

constexpr std::string_view kTrapText[] = {"Error encountered!  Check that needed files have been read in!"};

}  // namespace

/// After the trap the program shows its banner and goes straight on to the command loop: the
/// automatic load is not repeated, so a data set whose files fail cannot trap without end. The
/// loads read into a fresh state, so the data set loaded before a failure is still there.
constinit const CommandLoop<Krv4> Krv4::command_loop{
    .prompt = "Command ('M' for menu):  ",
    .reader = CommandReader::one_key,
    .commands = kCommands,
    .trap = {kTrapText},
    .after_trap = show_banner,
};

void run_krv4(Krv4& krv4) {
  start_up_screen(krv4.console);
  krv4.threshold1 = 0;
  krv4.threshold2 = 0;
  run_trapped(krv4, [&] {
    show_banner(krv4);
    if (krv4.auto_read_flag == 1) load_data_set(krv4);
  });
  run_command_loop(krv4);
}

void show_banner(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Display routine for frequencies and intensities.",
      "",
      "",
      "This is in a menu format; to get menu, press 'M' in command mode.",
      "",
  });
  console.beep();
  console.write_line("NOTE:  IT IS NECESSARY TO READ IN THE LINES VIA THE 'R' COMMAND IF AUTO-READ");
  console.write_line("       NOT IN EFFECT!");
  krv4.pause();
}

// ---- M --------------------------------------------------------------------------------------

void show_menu(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({"", "Command menu:", ""});
  for (std::string_view line : kMenu) console.write_line(line);
  // The menu waits whatever the pause flag says.
  unconditional_pause(console, "Hit return to continue. ");
}

// ---- F and A --------------------------------------------------------------------------------

void alter_pause_flag(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_line();
  console.write("Pause flag is currently ");
  console.write_line(krv4.pause_flag == 1 ? "ON." : "OFF.");
  if (ask_yes_no(console, {.question = "Do you wish to alter the state of the pause flag? ", .opening = Opening::empty_line})) {
    krv4.pause_flag = krv4.pause_flag == 0 ? 1 : 0;
  }
}

void alter_auto_read(Krv4& krv4) {
  Console& console = krv4.console;
  const YesNoQuestion alter{
      .question = "Do you wish to alter its status? ",
      .opening = Opening::cleared_screen,
      .lines = {std::string("Auto-read flag is currently ") + (krv4.auto_read_flag == 0 ? "OFF" : "ON"), ""},
      .beep = true};
  if (ask_yes_no(console, alter)) krv4.auto_read_flag = krv4.auto_read_flag == 0 ? 1 : 0;
  krv4.pause();
}

// ---- exits and the printer ------------------------------------------------------------------

void exit_to_main(Krv4& krv4) {
  krv4.console.clear_screen();
  krv4.console.write_lines({"", "Returning to main I/O routine.", ""});
  // Written here too, so that a data-set name read in by R reaches KRV1.
  krv4.handover_to("krv1");
}

void exit_to_plotting(Krv4& krv4) { krv4.handover_to("krv5"); }

void exit_to_levels(Krv4& krv4) { krv4.handover_to("krv6"); }

void quit(Krv4& krv4) {
  // The hand-over file stays as it was read.
  krv4.console.clear_screen();
  krv4.console.write_lines({"", "Returning control to system.", ""});
}

void form_feed(Krv4& krv4) { krv4.printer.form_feed(); }

}  // namespace krv::listing
