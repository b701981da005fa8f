// krv6.h -- KRV6, the energy-level program: the levels and transitions of a data set, the
//           threshold window and the transition-drawing option, and the energy-level and Fz-level
//           diagrams drawn from them
//
// The suite's vocabulary (spin count, function count, sub-block, Fz, transition code, transition
// count, pause flag, auto-read flag) is in glossary.h. In this program every basis function is a
// level: a state with its energy (the eigenvalue of its sub-block) and its total Fz.
//
// LevelTables      what RD loads: levels, their Fz and columns, and the transitions
// Krv6             the program's whole state
// run_krv6()       start-up after the hand-over file has been read, then the command loop
// read_levels()    RD from the reading of the info file on, into fresh tables
// VerticalScale, DiagramLayout, lay_out_diagram()   where bars, dots, texts and transitions go
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.h"
#include "data_set.h"
#include "graphics_screen.h"
#include "handover.h"
#include "command_loop.h"
#include "program_state.h"

namespace krv::levels {

inline constexpr std::string_view kProgramName = "krv6";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the energy-level program, with two-letter commands (ME shows them, QT ends the run). "
    "It reads the eigenvalues from the sub-block files and the transitions from the line file of "
    "a calculated data set (RD, or by itself when the auto-read flag is set) and draws the "
    "energy-level diagram (EN) or the Fz-level diagram (FZ), with the transitions as lines when "
    "TR turns them on. In a terminal a diagram is shown in braille characters, and every diagram "
    "is also written as a PNG picture. QM returns to krv1, QL starts krv4 and QP starts krv5.";

/// One level per basis function: 128 for seven spins.
inline constexpr int kMaxLevels = kMaxFunctions;

/// One transition of the line file, its two levels decoded from its transition code.
struct Transition {
  std::int16_t lower_level = 0;  // a(i): the level in the three decimals of the code
  std::int16_t upper_level = 0;  // b(i): the level before the point
  float intensity = 0;
  bool operator==(const Transition&) const = default;
};

/// The levels and transitions of a data set in single precision. Level tables are indexed from 1
/// as the levels are numbered: sub-block 1 (Fz = N/2) first, within a sub-block in the order of
/// its file. Until RD has run everything is 0 and both extremes are 0.
struct LevelTables {
  std::int16_t spin_count = 0;      // N
  std::int16_t function_count = 0;  // NF, one level each
  std::array<float, kMaxSpins + 1> block_size{};     // S(0)..S(N), sub-block 1 first
  std::array<float, kMaxLevels + 1> energy{};        // E(k), Hz
  std::array<float, kMaxLevels + 1> fz{};            // F(k)
  std::array<std::int16_t, kMaxLevels + 1> column{}; // X(k): centre of the level bar
  float energy_maximum = 0;  // Hz
  float energy_minimum = 0;
  float fz_top = 0;     // F(1) = N/2
  float fz_bottom = 0;  // F(NF) = -N/2
  std::int16_t transition_count = 0;  // T
  std::vector<Transition> transitions;  // T entries in line-file order
  bool operator==(const LevelTables&) const = default;
};

/// Which diagram is drawn: levels placed by energy or by total Fz.
enum class DiagramMode { energy_levels = 1, fz_levels = 2 };

/// KRV6's whole state: the shared program state, the loaded tables, the level rows of the last
/// diagram, the threshold window, the transition-drawing option and the graphics screen the
/// diagrams are drawn on.
struct Krv6 : ProgramState {
  Krv6(Console& console_, Transfer transfer_, Handover values)
      : ProgramState(kProgramName, console_, std::move(transfer_), std::move(values)) {}

  /// The command table, prompt, reader and error trap (krv6.cpp).
  static const CommandLoop<Krv6> command_loop;

  LevelTables levels;
  std::array<std::int16_t, kMaxLevels + 1> level_row{};  // Y(k), set by EN and FZ
  float threshold1 = 0;  // THRESHOLD1: the smallest intensity drawn
  float threshold2 = 0;  // THRESHOLD2: the largest; 0 switches the window off
  std::int16_t transition_drawing = 0;  // 1 = diagrams show the transitions and the window text
  DiagramMode diagram_mode = DiagramMode::energy_levels;
  GraphicsScreen screen;
};

/// Start-up after the hand-over file was read: the start-up screen and its texts, the pause, the
/// error trap, the data set loaded when the auto-read flag is above 0, then the command loop until
/// QT. Returns after QT; a hand-over does not return.
void run_krv6(Krv6& krv6);

// ---- commands, in the order of the command table --------------------------------------------
// Diagrams (diagrams.cpp)
void energy_level_plot(Krv6&);         // EN
void fz_level_plot(Krv6&);             // FZ
// Menu, hand-overs and quitting (krv6.cpp)
void show_menu(Krv6&);                 // ME
// Options (options.cpp)
void select_transition_option(Krv6&);  // TR
// Menu, hand-overs and quitting (krv6.cpp)
void exit_to_listing(Krv6&);           // QL
void exit_to_plotting(Krv6&);          // QP
void exit_to_main(Krv6&);              // QM
void quit(Krv6&);                      // QT
// Reading the data set (reading.cpp)
void read_data(Krv6&);                 // RD
// Options (options.cpp)
void enter_thresholds(Krv6&);          // TH
// Printer (krv6.cpp)
void form_feed(Krv6&);                 // FF

// ---- reading (reading.cpp) ------------------------------------------------------------------

/// RD from "Now reading in needed information." on: the info file, sub-block files 1..N+1 and
/// the line file of the program's data set read into fresh tables, which replace the loaded ones
/// only when all of them are read; then "Preliminary reading finished." and the pause. A failure
/// leaves the tables loaded before as they were.
void load_levels(Krv6& krv6);

/// The tables of data set `data_set`, with a "Reading in file " line for each file. Refused
/// (Failure): what the files lack, sizes beyond 7 spins, 128 levels or 35 levels per sub-block, a
/// sub-block file whose size is not the info file's, a transition joining a level beyond NF.
LevelTables read_levels(Console& console, const std::string& data_set);

// ---- diagram geometry (diagrams.cpp) --------------------------------------------------------

/// Half-length in pixels of a level bar for N = 1..7 spins: 160 over the largest sub-block,
/// C(N, N/2), rounded.
inline constexpr std::array<int, kMaxSpins> kBarHalfLength{160, 80, 53, 27, 16, 8, 5};
/// The levels span 160 rows, from row 20 to row 180, centred on the 200 rows of the screen.
inline constexpr float kDiagramHeight = 160;
inline constexpr float kTopMargin = (200 - kDiagramHeight) * 0.5f;

/// Row of value u: nearest(u × s + c), with s = 160 / (bottom - top) and c = 20 - top × s, so the
/// top value lands on row 20 and the bottom value on row 180; c is the row of the value 0.
struct VerticalScale {
  float s = 0;
  float c = 0;
};

/// The scale from the top value to the bottom value. Equal values (no data loaded, all energies
/// equal) would divide by zero, and an infinite scale must never reach a row: both are refused
/// (Failure).
VerticalScale vertical_scale(float top, float bottom);

/// nearest(u × s + c) as a 16-bit row; a result that does not fit is an overflow (Failure).
std::int16_t row_of(float u, const VerticalScale& scale);

/// A line from (x1, y1) to (x2, y2), both ends drawn.
struct Segment {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const Segment&) const = default;
};

/// Everything a diagram draws, in drawing order, on the 640 x 200 screen after the plot frame.
/// Bar and transition ends are already moved onto the screen.
struct DiagramLayout {
  std::string caption;            // text row 2, column 2
  std::optional<int> zero_row;    // the dotted line of value 0, when its row is on the screen
  std::vector<Segment> bars;      // one per level, 1..NF
  std::string window_text;        // text row 24, column 2; empty when transitions are not drawn
  std::vector<Segment> transitions;  // those inside the window, between level centres
};

/// The layout of the diagram of `mode` from the loaded tables, the level rows and the options.
DiagramLayout lay_out_diagram(const Krv6& krv6, DiagramMode mode, const VerticalScale& scale);

/// True when transition intensity r is drawn: always when THRESHOLD2 is 0, otherwise when r lies
/// in the window THRESHOLD1..THRESHOLD2, both ends included.
bool inside_window(float r, float threshold1, float threshold2);

}  // namespace krv::levels
