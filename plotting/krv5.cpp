// krv5.cpp -- KRV5's start-up, command loop and error trap; the menu, the exits, the form feed,
// quitting, the plot arithmetic and the showing of a finished plot
#include "krv5.h"

#include <array>
#include <cmath>
#include <limits>

#include "command_loop.h"
#include "failure.h"
#include "picture.h"

namespace krv::plotting {

namespace {

/// The command table in the order in which the loop tests the command text.
constexpr std::array<Command<Krv5>, 17> kCommands{{
    {"FF", form_feed},
    {"ME", show_menu},
    {"QE", exit_to_levels},
    {"DR", display_ranges},
    {"RD", read_data_set},
    {"EP", exit_to_levels},
    {"SP", stick_plot},
    {"FT", dump_spectrum},
    {"LP", lorentzian_plot},
    {"HF", set_high_limit},
    {"LF", set_low_limit},
    {"VG", set_vertical_gain},
    {"TI", enter_title},
    {"NH", rescale_plot},
    {"QM", exit_to_main},
    {"QL", exit_to_listing},
    {"QT", quit, true},
}};

constexpr std::string_view kMenu[] = {
    "'DR'--Display ranges on plot (control of option to request this).",
    "'EP'--Exit to energy level (or Fz level) plotting routines.",
    "'FF'--Send form feed to printer (used after a printer plot).",
    "'FT'--Dump plot to disk for use by FFT program (1K transform).",
    "'HF'--Set high (left) frequency limit of plot.",
    "'LF'--Set low frequency (right) limit of plot.",
    "'LP'--Do a Lorentzian plot (sets linewidth).",
    "'ME'--Display this menu.",
    "'NH'--Redo Lorentzian plot with new vertical scale.",
    "'QE'--Exit to energy level plotting routine (KRV6).",
    "'QL'--Chain back to listing routine (KRV4)",
    "'QM'--Chain back to main I/O routine (KRV1)",
    "'QT'--Exit and return control to system.",
    "'RD'--Read spectrum line file.  This must be done before plotting!",
    "'SP'--Do a stick plot of spectrum.",
    "'TI'--Puts a title on bottom of plot.",
    "'VG'--Set vertical gain for normalization.",
};

constexpr std::string_view kTrapText[] = {"Error encountered!  Check that files needed have been read!"};

}  // namespace

/// Every cycle begins with the start-up screen, which also brings the text screen back after a
/// plot. The trap abandons the interrupted command; settings it changed stay changed.
constinit const CommandLoop<Krv5> Krv5::command_loop{
    .prompt = "Enter command ('ME' for menu): ",
    .opening = CycleOpening::start_up_screen,
    .commands = kCommands,
    .trap = {kTrapText},
};

void run_krv5(Krv5& krv5) {
  Console& console = krv5.console;
  start_up_screen(console);
  console.write_lines({
      "",
      "Routine for plotting spectra as either stick plots or as Lorentzians.",
      "",
      "Be sure to read in the data files if auto-read not in effect!",
  });
  krv5.pause();
  // From here on the trap is armed; the plot settings hold their defaults from the constructor.
  start_up_screen(console);
  run_trapped(krv5, [&] {
    if (krv5.auto_read_flag == 1) load_data_set(krv5);
  });
  run_command_loop(krv5);
}

// ---- showing a finished plot ----------------------------------------------------------------

void show_plot(Krv5& krv5, std::string_view kind) {
  Console& console = krv5.console;
  show_picture(console, krv5.screen, krv5.data_set_name + "." + std::string(kind) + ".png");
  console.beep();
  console.read_key();  // any key, not echoed
  if (krv5.range_flag == 1 || krv5.title_flag == 1) console.write_line();
}

// ---- FF, ME, exits and QT -------------------------------------------------------------------

void form_feed(Krv5& krv5) { krv5.printer.form_feed(); }

void show_menu(Krv5& krv5) {
  Console& console = krv5.console;
  console.clear_screen();
  console.write_lines({"", "Menu of available options--", ""});
  for (std::string_view line : kMenu) console.write_line(line);
  // The menu waits whatever the pause flag says.
  unconditional_pause(console);
}

// Each exit writes the hand-over file with the current data-set name, which RD may have changed.
void exit_to_levels(Krv5& krv5) { krv5.handover_to("krv6"); }
void exit_to_main(Krv5& krv5) { krv5.handover_to("krv1"); }
void exit_to_listing(Krv5& krv5) { krv5.handover_to("krv4"); }

void quit(Krv5& krv5) {
  // The hand-over file stays as it was read.
  krv5.console.clear_screen();
  krv5.console.write_lines({"", "End of run.  Returning control to system."});
}

}  // namespace krv::plotting
