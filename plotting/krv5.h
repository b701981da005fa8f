// krv5.h -- KRV5, the plotting program: the loaded line table in single precision, the plot
//           settings, the spectrum buffer and the graphics screen, and its two-letter commands
//
// The suite's vocabulary (spin count, sub-block, transition code, transition count, pause flag,
// auto-read flag) is in glossary.h.
//
// DataSet           what RD loads besides the lines: spin count, sub-block sizes, frequency
// SpectrumBuffer    one single-precision value per pixel column of the plot
// Krv5              the program's whole state
// run_krv5()        start-up after the hand-over file has been read, then the command loop
// load_data_set()   the reading steps of RD, also run at start-up when the auto-read flag is 1
// Plot arithmetic ends in the trap instead of reaching a pixel as an infinity: checked() and
// checked_quotient() (failure.h), pixel_coordinate() (plot_screen.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.h"
#include "data_set.h"
#include "graphics_screen.h"
#include "handover.h"
#include "line_file.h"
#include "plot_screen.h"
#include "command_loop.h"
#include "program_state.h"

namespace krv::plotting {

/// The program's name, for its executable, its hand-overs and its trap's line on standard error.
inline constexpr std::string_view kProgramName = "krv5";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the plotting program, with two-letter commands (ME shows them, QT ends the run). It "
    "reads a calculated data set (RD, or by itself when the auto-read flag is set) and draws its "
    "spectrum as sticks (SP) or as a sum of Lorentzian lines (LP) between two frequency limits, "
    "with a title. In a terminal a plot is shown in braille characters, and every plot is also "
    "written as a PNG picture. FT writes the plotted curve to a file of the user's naming, for an "
    "FFT program. QM returns to krv1, QL starts krv4 and EP starts krv6.";

/// Pixel columns of the plot: the high frequency limit at x = 0, the low one at x = 639.
inline constexpr int kPlotColumns = GraphicsScreen::kWidth;

/// Everything RD reads besides the lines, single precision from the files on. All zero before the
/// first load.
struct DataSet {
  std::int16_t spin_count = 0;                    // N
  std::array<float, kMaxSpins + 1> block_size{};  // S(k): functions of sub-block k+1, k = 0..N
  float spectrometer_mhz = 0;                     // SF
  std::int16_t transition_count = 0;              // T, the entries of the line table
};

/// The `spectrum buffer` Y(0..639): the last computed curve, one value per pixel column.
using SpectrumBuffer = std::array<float, kPlotColumns>;

/// KRV5's whole state: the shared program state, the loaded data set and its `line table`, the
/// plot limits and settings, the spectrum buffer and the graphics screen the plots are drawn on.
/// Frequencies are held in hertz; ppm appear only in the dialogue and the annotation.
struct Krv5 : ProgramState {
  Krv5(Console& console_, Transfer transfer_, Handover values)
      : ProgramState(kProgramName, console_, std::move(transfer_), std::move(values)) {}

  /// The command table, prompt, reader and error trap (krv5.cpp).
  static const CommandLoop<Krv5> command_loop;

  DataSet data;
  /// The line table: entry i-1 is line i (transition code, frequency in Hz, intensity).
  std::vector<SingleLineEntry> lines;

  float high_limit_hz = 0;  // HF, the frequency at the left edge of the plot (x = 0)
  float low_limit_hz = 0;   // LF, the frequency at the right edge (x = 639)
  float linewidth_hz = 0.5f;  // LW, the Lorentzian full width at half height
  float vertical_gain = 0.8f;  // VG, the height of the tallest plotted point as a fraction of full scale
  /// A Lorentzian tail stops where it falls below this fraction of the spectrum maximum.
  float tail_cut_off = 0.001f;
  /// The pixel row of the baseline, and the full-scale height in pixel rows.
  float baseline_row = 172;
  std::string title;
  std::int16_t title_flag = 0;  // 1 = the title is drawn at the bottom of every plot
  std::int16_t range_flag = 0;  // 1 = the range annotation is drawn at the top of every plot

  SpectrumBuffer spectrum{};    // Y, normalised to the gain of the last plot
  float horizontal_scale = 0;   // H, pixels per Hz, negative: 639 / (LF - HF)

  /// The 640 x 200 two-colour graphics screen; it holds the last plot until the next one.
  GraphicsScreen screen;
};

/// Start-up after the hand-over file was read: the start-up screen, the greeting and its pause,
/// the error trap, the automatic load when the auto-read flag is 1, then the command loop until
/// QT. Returns after QT; a hand-over does not return.
void run_krv5(Krv5& krv5);

/// RD from its third step on: reads the info, parameter and line files of the current data set
/// into a fresh state and takes it, with the limits reset to 10 and 0 ppm, only when all three are
/// complete; a Failure leaves the data set loaded before as it was.
void load_data_set(Krv5& krv5);

// ---- plot arithmetic ------------------------------------------------------------------------
// Floating-point division and overflow do not stop a C++ program; in the plots they end in the
// error trap, so an infinity never becomes a pixel position.


// ---- shared plot steps (stick_plot.cpp) -----------------------------------------------------

/// The `illegal-range check`: true when the low limit lies above the high one, after the beep,
/// the message and the pause; the plot is then not made.
bool illegal_range(Krv5& krv5);
/// The plot set-up: the horizontal scale, the "Resolution: " line, the spectrum buffer cleared.
void set_up_plot(Krv5& krv5);
/// The stick accumulation: every line inside the limits adds its intensity to its column; the
/// columns are then normalised so that the largest equals the vertical gain.
void accumulate_sticks(Krv5& krv5);
/// The largest value of the spectrum buffer, starting from 0.
float spectrum_maximum(const SpectrumBuffer& spectrum);
/// Y(x) = Y(x) x gain / M for every column, M the maximum; M = 0 is a division by zero.
void normalise_spectrum(SpectrumBuffer& spectrum, float gain);
/// Shows the finished plot screen, sounds the beep and waits for any key; then a line end when
/// the title or the range annotation was drawn. `kind` names the plot ("sp", "lp", "nh").
void show_plot(Krv5& krv5, std::string_view kind);

// ---- annotation steps (annotation.cpp) ------------------------------------------------------

/// The title step: the title at text row 24 from column 2, as far as the screen's edge.
void draw_title(Krv5& krv5);
/// The `range annotation` step at text row 2 from column 2: the spectrometer frequency and the
/// limits in ppm. Returns the text column after it, where the Lorentzian plot goes on.
int draw_range_annotation(Krv5& krv5);

// ---- commands, in the order of the command table --------------------------------------------
// Menu, exits, the printer (krv5.cpp)
void form_feed(Krv5&);             // FF
void show_menu(Krv5&);             // ME
void exit_to_levels(Krv5&);        // QE and EP
void exit_to_main(Krv5&);          // QM
void exit_to_listing(Krv5&);       // QL
void quit(Krv5&);                  // QT
// Loading (loading.cpp)
void read_data_set(Krv5&);         // RD
// Stick plot (stick_plot.cpp)
void stick_plot(Krv5&);            // SP
// FFT dump (fft_dump.cpp)
void dump_spectrum(Krv5&);         // FT
// Lorentzian plot and vertical scale (lorentzian_plot.cpp)
void lorentzian_plot(Krv5&);       // LP
void set_vertical_gain(Krv5&);     // VG
void rescale_plot(Krv5&);          // NH
// Limits, title and ranges (annotation.cpp)
void display_ranges(Krv5&);        // DR
void set_high_limit(Krv5&);        // HF
void set_low_limit(Krv5&);         // LF
void enter_title(Krv5&);           // TI

}  // namespace krv::plotting
