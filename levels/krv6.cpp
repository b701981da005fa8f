// krv6.cpp -- KRV6's start-up, command loop and error trap; the menu, the hand-overs, quitting and
// the form feed
#include "krv6.h"

#include <array>

#include "command_loop.h"

namespace krv::levels {

namespace {

/// The command table in the order in which the loop tests the command text.
constexpr std::array<Command<Krv6>, 11> kCommands{{
    {"EN", energy_level_plot},
    {"FZ", fz_level_plot},
    {"ME", show_menu},
    {"TR", select_transition_option},
    {"QL", exit_to_listing},
    {"QP", exit_to_plotting},
    {"QM", exit_to_main},
    {"QT", quit, true},
    {"RD", read_data},
    {"TH", enter_thresholds},
    {"FF", form_feed},
}};

constexpr std::string_view kMenu[] = {
    "EN--Do energy level plot.",
    "FF--Form feed to printer (useful if printer plotting).",
    "FZ--Do Fz-level plot.",
    "ME--Display this menu.",
    "QL--Exit to line-listing routine (KRV4).",
    "QM--Exit to main program (KRV1).",
    "QP--Exit to plotting routine (KRV5).",
    "QT--Exit to main system (terminate execution).",
    "RD--Read in needed information from disk.",
    "TH--Enter threshold options.",
    "TR--Select transition drawing options.",
};

constexpr std::string_view kTrapText[] = {"Error encountered!  Did you read in all needed files?"};

}  // namespace

/// Each cycle brings back the start-up screen, which also restores the text screen after a
/// diagram. The trap clears the screen and sounds no beep.
constinit const CommandLoop<Krv6> Krv6::command_loop{
    .prompt = "Enter command ('ME' for menu):  ",
    .opening = CycleOpening::start_up_screen,
    .commands = kCommands,
    .trap = {kTrapText, TrapOpening::cleared_screen},
};

void run_krv6(Krv6& krv6) {
  Console& console = krv6.console;
  start_up_screen(console);
  console.write_lines({"", "Routine to generate energy level (and Fz-level) diagrams.", "",
                       "To return from plot, hit any key after plot completed.", ""});
  krv6.pause();
  // The trap is armed from here on: a failing automatic load ends in it, then in the loop.
  run_trapped(krv6, [&] {
    if (krv6.auto_read_flag > 0) load_levels(krv6);
  });
  run_command_loop(krv6);
}

void show_menu(Krv6& krv6) {
  Console& console = krv6.console;
  console.clear_screen();
  console.write_lines({"", "Menu of available options:  ", ""});
  for (std::string_view line : kMenu) console.write_line(line);
  krv6.pause();
}

void exit_to_listing(Krv6& krv6) { krv6.handover_to("krv4"); }
void exit_to_plotting(Krv6& krv6) { krv6.handover_to("krv5"); }
void exit_to_main(Krv6& krv6) { krv6.handover_to("krv1"); }

void quit(Krv6& krv6) {
  krv6.console.clear_screen();
  krv6.console.write_lines({"", "End of run.  Exiting to system."});
}

void form_feed(Krv6& krv6) { krv6.printer.form_feed(); }

}  // namespace krv::levels
