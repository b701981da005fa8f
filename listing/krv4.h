// krv4.h -- KRV4, the listing program: the loaded data set in single precision and its one-key
//           commands
//
// The suite's vocabulary (spin count, basis function, sub-block, transition code, transition
// count, pause flag, auto-read flag) is in glossary.h.
//
// DataSet        what R loads: the spin parameters, the basis table and the sub-block sizes
// Krv4           the program's whole state
// run_krv4()     start-up after the hand-over file has been read, then the command loop
// load_data_set() the reading steps of R, also run at start-up when the auto-read flag is 1
//
// Every value held is single precision, and so are the masks applied to it: masked_form() of a
// float rounds it as that value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "data_set.h"
#include "handover.h"
#include "line_file.h"
#include "command_loop.h"
#include "program_state.h"

namespace krv::listing {

/// The program's name, for its executable, its hand-overs and its trap's line on standard error.
inline constexpr std::string_view kProgramName = "krv4";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the listing program, with one-key commands (M shows them, Q ends the run). It reads "
    "a calculated data set (R, or by itself when the auto-read flag is set), lists its lines "
    "within an intensity window, sorts them by falling frequency and can store them sorted in the "
    "line file, and shows the spin parameters, single lines and the eigenvalues and eigenvectors "
    "of a sub-block. E returns to krv1, P starts krv5 and W starts krv6.";

/// Everything R reads besides the lines, single precision from the files on. Spins and basis
/// functions are counted from 1; the sub-block sizes S(k) from k = 0. All zero before the first
/// load, so that the commands show empty tables.
struct DataSet {
  std::int16_t spin_count = 0;      // N
  std::int16_t function_count = 0;  // NF = 2^N
  float spectrometer_mhz = 0;
  std::array<float, kMaxSpins + 1> shift_ppm{};  // CS(i)
  /// J(i,j) = J(j,i) in Hz off the diagonal; J(i,i) holds the shift of spin i in Hz as the
  /// parameter file stores it.
  std::array<std::array<float, kMaxSpins + 1>, kMaxSpins + 1> coupling_hz{};
  /// B(f,s): positive for alpha, negative for beta; only the sign is used.
  std::array<std::array<float, kMaxSpins + 1>, kMaxFunctions + 1> basis{};
  std::array<float, kMaxSpins + 1> block_size{};  // S(k): functions of sub-block k+1
  std::int16_t transition_count = 0;              // NL
};

/// KRV4's whole state: the shared program state, the loaded data set, its `line table` and the
/// intensity window of the listing.
struct Krv4 : ProgramState {
  Krv4(Console& console_, Transfer transfer_, Handover values)
      : ProgramState(kProgramName, console_, std::move(transfer_), std::move(values)) {}

  /// The command table, prompt, reader and error trap (krv4.cpp).
  static const CommandLoop<Krv4> command_loop;

  DataSet data;
  /// The line table: entry i-1 is line number i. The sum of intensities covers every entry and
  /// is formed whenever the line file is read.
  SingleLineTable lines;
  float threshold1 = 0;  // THRESHOLD1, the lowest intensity listed
  float threshold2 = 0;  // THRESHOLD2, the highest; both 0 lists every line
};

/// Start-up after the hand-over file was read: the start-up screen, the error trap, the banner,
/// the automatic load when the auto-read flag is 1, then the command loop until Q. Returns after
/// Q; a hand-over does not return.
void run_krv4(Krv4& krv4);

/// The start-up banner, where the error trap resumes.
void show_banner(Krv4& krv4);

/// R from its fourth step on: reads the parameter, info and line files of the current data set
/// into a fresh state and takes it only when all three are complete; a Failure leaves the data
/// set loaded before as it was.
void load_data_set(Krv4& krv4);

// ---- commands, in the order of the command table --------------------------------------------
// Exits, menu, flags and the printer (krv4.cpp)
void exit_to_main(Krv4&);          // E
void exit_to_levels(Krv4&);        // W
void show_menu(Krv4&);             // M
void quit(Krv4&);                  // Q
void exit_to_plotting(Krv4&);      // P
void alter_pause_flag(Krv4&);      // F
void form_feed(Krv4&);             // Z
void alter_auto_read(Krv4&);       // A
// Lines, thresholds and parameters (line_listing.cpp)
void list_lines(Krv4&);            // L
void enter_thresholds(Krv4&);      // T
void display_parameters(Krv4&);    // D
// Loading (loading.cpp)
void read_data_set(Krv4&);         // R
void retrieve_lines(Krv4&);        // U
// Sorting (sorting.cpp)
void sort_lines(Krv4&);            // S
// Single lines and sub-blocks (single_lines.cpp)
void display_line(Krv4&);          // C
void display_sub_block(Krv4&);     // V

}  // namespace krv::listing
