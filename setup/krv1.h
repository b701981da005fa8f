// krv1.h -- KRV1, the main I/O routine: the spin system being set up and its two-letter commands
//
// Glossary
//   spin count NS      nuclei in the spin system, 1..7 once entered, 0 = not yet entered
//   basis function     a product of alpha (+.5) and beta (-.5) states, one per spin
//   sub-block          the basis functions with the same number of beta spins (equal total Fz);
//                      sub-block b = 1..NS+1 holds C(b-1) functions of Fz F(b-1) = NS/2 - (b-1)
//   data set           a named spin system on disk: parameter file ".0", info file ".inf",
//                      sub-block files ".1" .. ".NS+1"
//
// Krv1           the program's whole state
// run_krv1()     start-up after the hand-over file has been read, then the command loop
// run_command()  one pass of the command table
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "data_set.h"
#include "handover.h"

namespace krv::setup {

/// The spin system. Tables are indexed from 1 as the commands count; index 0 is unused.
struct SpinSystem {
  std::int16_t spin_count = 0;      // NS
  std::int16_t function_count = 0;  // 2^NS, set whenever NS is accepted
  double spectrometer_mhz = 0;
  std::array<double, kMaxSpins + 1> shift_ppm{};
  /// J(i,k) = J(k,i) in Hz off the diagonal; J(i,i) = shift of spin i in Hz (ppm x MHz).
  std::array<std::array<double, kMaxSpins + 1>, kMaxSpins + 1> coupling_hz{};
  /// m(f,s): +.5 for alpha, -.5 for beta, f = 1..2^NS, s = 1..NS.
  std::array<std::array<double, kMaxSpins + 1>, kMaxFunctions + 1> basis{};
  std::array<double, kMaxSpins + 1> block_size{};  // C(k), k = 0..NS
  std::array<double, kMaxSpins + 1> block_fz{};    // F(k), k = 0..NS
};

/// The shift of a spin in Hz (ppm x MHz), which the Hamiltonian takes from the diagonal of the
/// coupling matrix. Raises a Failure on overflow.
double shift_hz(double shift_ppm, double spectrometer_mhz);

struct Krv1 {
  Krv1(Console& console_, Transfer transfer_, Handover values)
      : console(console_), transfer(std::move(transfer_)), data_set_name(std::move(values.data_set_name)) {}

  Console& console;
  Printer printer;
  Transfer transfer;

  std::int16_t pause_flag = 0;
  std::int16_t auto_read_flag = 0;
  std::string data_set_name;
  std::int16_t printed_output = 0;  // 1 = display routines echo their lines to the printer
  std::string command;              // last command text (or one-key answer)

  SpinSystem spins;

  /// The pause governed by this program's pause flag.
  void pause() { krv::pause(console, pause_flag); }
  /// The three hand-over values as they stand now.
  Handover handover() const { return Handover{pause_flag, auto_read_flag, data_set_name}; }
};

/// The screen and, while the printed-output flag is 1, the printer as well: for the display lines
/// whose printed copy is the same as the screen's. The printer keeps its own column.
class EchoedText {
 public:
  explicit EchoedText(Krv1& krv1) : krv1_(krv1) {}
  void write(std::string_view text) {
    krv1_.console.write(text);
    if (printing()) krv1_.printer.write(text);
  }
  void write_line(std::string_view text = {}) {
    krv1_.console.write_line(text);
    if (printing()) krv1_.printer.write_line(text);
  }
  void move_to_column(int n) {
    krv1_.console.move_to_column(n);
    if (printing()) krv1_.printer.move_to_column(n);
  }
  /// Text for the printer alone (the printed copy has headings of its own).
  void print_line(std::string_view text = {}) {
    if (printing()) krv1_.printer.write_line(text);
  }

 private:
  bool printing() const { return krv1_.printed_output == 1; }
  Krv1& krv1_;
};

/// Start-up after the hand-over file was read: the start-up screen, the error trap, both flags 0,
/// then the command loop until QT. Returns after QT; a hand-over does not return.
void run_krv1(Krv1& krv1);

/// Tests the command text against the command table in its order and runs the first match.
/// Returns false for QT (the program is to end), true otherwise.
bool run_command(Krv1& krv1, const std::string& command);

// ---- commands, in the order of the command table --------------------------------------------
// Main loop, menu and printer commands (krv1.cpp)
void show_menu(Krv1&);             // ME
void auto_entry(Krv1&);            // AE
void quit(Krv1&);                  // QT
// Spin parameters (spin_parameters.cpp)
void enter_spin_count(Krv1&);      // NS
void enter_frequency(Krv1&);       // FR
void enter_shifts(Krv1&);          // SH
void enter_couplings(Krv1&);       // JJ
void correct_shifts(Krv1&);        // CS
void correct_couplings(Krv1&);     // CJ
void display_parameters(Krv1&);    // XD
// Basis functions (basis.cpp)
void set_up_basis(Krv1&);          // BA
void display_basis(Krv1&);         // XB
void correct_basis(Krv1&);         // CB
// Hamiltonian (hamiltonian.cpp)
void store_hamiltonian(Krv1&);     // HA
void display_hamiltonian(Krv1&);   // HD
// Parameter data sets (data_sets.cpp)
void save_data_set(Krv1&);         // XS
void read_data_set(Krv1&);         // XR
// Hand-offs and flags (hand_offs.cpp)
void set_auto_read(Krv1&);         // AR
void exit_to_calculation(Krv1&);   // XC
void use_old_results(Krv1&);       // OL
void exit_to_plotting(Krv1&);      // PL
void alter_pause_flag(Krv1&);      // FL
void exit_to_levels(Krv1&);        // EN

}  // namespace krv::setup
