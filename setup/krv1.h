// krv1.h -- KRV1, the main I/O routine: the spin system being set up and its two-letter commands
//
// The suite's vocabulary (spin count, basis function, sub-block, data set) is in glossary.h.
//
// Krv1           the program's whole state
// run_krv1()     start-up after the hand-over file has been read, then the command loop
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "data_set.h"
#include "handover.h"
#include "command_loop.h"
#include "program_state.h"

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

/// The program's name, for its executable, its hand-overs and its trap's line on standard error.
inline constexpr std::string_view kProgramName = "krv1";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the main I/O routine, where a spin system is set up with two-letter commands (ME "
    "shows them, QT ends the run): the spin count (1 to 7), the spectrometer frequency, a shift "
    "in ppm for each spin and a coupling in Hz for each pair, then the basis functions. It saves "
    "a spin system as a data set and reads it back, writes the Hamiltonian one sub-block file at "
    "a time, and starts the calculation (XC, through krv2 and krv3), the listing krv4 (OL), the "
    "plots krv5 (PL) and the energy levels krv6 (EN).";

/// KRV1's whole state: the shared program state and the spin system. The pause flag and the
/// auto-read flag start at 0 whatever the hand-over file held; only the data-set name carries over.
struct Krv1 : ProgramState {
  Krv1(Console& console_, Transfer transfer_, Handover values)
      : ProgramState(kProgramName, console_, std::move(transfer_),
                     Handover{0, 0, std::move(values.data_set_name)}) {}

  /// The command table, prompt, reader and error trap (krv1.cpp).
  static const CommandLoop<Krv1> command_loop;

  SpinSystem spins;
};

/// Start-up after the hand-over file was read: the start-up screen, the error trap, both flags 0,
/// then the command loop until QT. Returns after QT; a hand-over does not return.
void run_krv1(Krv1& krv1);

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
/// True when the current data set's parameter file holds the spin system in memory, as HA would
/// take it (data_sets.cpp).
bool spin_system_stored(const Krv1& krv1);
// Hand-offs and flags (hand_offs.cpp)
void set_auto_read(Krv1&);         // AR
void exit_to_calculation(Krv1&);   // XC
void use_old_results(Krv1&);       // OL
void exit_to_plotting(Krv1&);      // PL
void alter_pause_flag(Krv1&);      // FL
void exit_to_levels(Krv1&);        // EN

}  // namespace krv::setup
