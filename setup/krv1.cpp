// krv1.cpp -- KRV1's start-up, command loop and error trap; the menu, auto-entry, quitting and
// the printer commands
#include "krv1.h"

#include <array>

#include "command_loop.h"

namespace krv::setup {

namespace {

// Adapts `initialise_printer` to the one-argument form of the command table by picking out the
// parts of the state it takes.
void initialise_printer_command(Krv1& krv1) { initialise_printer(krv1.console, krv1.printer, krv1.pause_flag); }
void form_feed_command(Krv1& krv1) { krv1.printer.form_feed(); }

/// The command table in the order in which the loop tests the command text.
constexpr std::array<Command<Krv1>, 25> kCommands{{
    {"IP", initialise_printer_command},
    {"AR", set_auto_read},
    {"FF", form_feed_command},
    {"NS", enter_spin_count},
    {"BA", set_up_basis},
    {"FR", enter_frequency},
    {"SH", enter_shifts},
    {"JJ", enter_couplings},
    {"HA", store_hamiltonian},
    {"AE", auto_entry},
    {"ME", show_menu},
    {"CS", correct_shifts},
    {"CJ", correct_couplings},
    {"QT", quit, true},
    {"XC", exit_to_calculation},
    {"XD", display_parameters},
    {"XR", read_data_set},
    {"XS", save_data_set},
    {"XB", display_basis},
    {"CB", correct_basis},
    {"OL", use_old_results},
    {"PL", exit_to_plotting},
    {"HD", display_hamiltonian},
    {"FL", alter_pause_flag},
    {"EN", exit_to_levels},
}};

// Nothing ties these lines to `kCommands`: a command added or renamed there has to be entered by
// hand here or in `kMenuPage2`.
constexpr std::string_view kMenuPage1[] = {
    "AE--Auto-entry of parameters.  Keeps track of things for you.",
    "AR--Auto-reading of data and calculation files (otherwise done manually).",
    "BA--Set up and store spin basis functions.",
    "CB--Correct or alter a spin basis function.",
    "CJ--Correct or alter a coupling constant.",
    "CS--Correct a chemical shift entry.",
    "EN--Exit to energy level plotting routine.",
    "FL--Alter pause flag (useful for printing under Ctrl/PrtSc option.",
    "FF--Send form-feed to printer.",
    "FR--Enter main spectrometer frequency (in MHz).",
    "HA--Generate and store Hamiltonian.",
    "HD--Display Hamiltonian.",
    "IP--Initialize printer (program configured for Epson FX80).",
    "JJ--Enter and store coupling constants (Hz).",
};

constexpr std::string_view kMenuPage2[] = {
    "ME--Display this menu.",
    "NS--Enter number of spins (nuclei).",
    "OL--Use old calculations directly from disk.",
    "PL--Exit to plotting routines.",
    "QT--Exit and quit program.",
    "SH--Enter and store shifts (ppm).",
    "XB--Display basis functions.",
    "XC--Exit to calculation routines.",
    "XD--Display current parameters.",
    "XR--Read old set of parameters from disk.",
    "XS--Save current parameters on disk",
};

// A compile-time constant like `kCommands`, because the `constinit` command loop below takes both
// in its initialiser.
constexpr std::string_view kTrapText[] = {"Error encountered!"};

}  // namespace

/// The trap abandons the interrupted command; what it changed in memory stays changed.
constinit const CommandLoop<Krv1> Krv1::command_loop{
    .prompt = "Command ('ME' for menu): ",
    .commands = kCommands,
    .trap = {kTrapText},
};

// Resets nothing itself: both flags are already 0 from the `Krv1` constructor.
void run_krv1(Krv1& krv1) {
  start_up_screen(krv1.console);
  run_command_loop(krv1);
}

void show_menu(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Available commands:", ""});
  for (std::string_view line : kMenuPage1) console.write_line(line);
  // Not `krv1.pause()`, which the pause flag can suppress: with the flag ON, the first page would
  // be cleared before it could be read.
  unconditional_pause(console);
  console.clear_screen();
  console.write_line();
  for (std::string_view line : kMenuPage2) console.write_line(line);
  unconditional_pause(console);
}

void auto_entry(Krv1& krv1) {
  krv1.console.clear_screen();
  krv1.console.write_lines({"", "Auto-entry of parameters; called in a relatively easy to handle order.", ""});
  krv1.pause();
  // The order matters. The spin count bounds the loops for shifts and couplings, so it comes
  // before them. The frequency and the shifts precede the save, which multiplies them into Hz for
  // the coupling matrix's diagonal. The save precedes HA, so that a yes to HA's question finds a
  // matching parameter file. XC is last because a hand-over does not return; a no there ends the
  // sequence and leads back to the command loop.
  for (auto step : {set_auto_read, enter_spin_count, enter_frequency, enter_shifts, enter_couplings, set_up_basis,
                    save_data_set, store_hamiltonian, exit_to_calculation}) {
    step(krv1);
  }
}

// Writes the closing text and no more. QT is marked as the end of the run by the `true` in its
// table entry, which no other command has.
void quit(Krv1& krv1) {
  krv1.console.clear_screen();
  krv1.console.write_line();
  krv1.console.write_line("End of run.  Returning control to system.");
}

}  // namespace krv::setup
