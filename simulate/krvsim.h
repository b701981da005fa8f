// krvsim.h -- KRVSIM, the simulation program: spectra of spin systems given as JSON files, in one
//             process, beyond seven spins, many systems side by side
//
// The suite's vocabulary (spin system, transition, state numbers, data set) is in glossary.h; the
// spin-system file is described in spin_system_file.h and the README.
//
// A plain command-line program: `krvsim [options] SYSTEM.json|SYSTEMS.jsonl|-` reads one system or
// one a line and writes for each STEM.csv (the line list), STEM.jdx (the JCAMP-DX spectrum) and
// STEM.svg (the spectrum drawn), each replaced whole. It holds no console dialogue.
//
// SimulateOptions, parse_command_line()   the command line
// SystemText, read_systems()              the input: one system's JSON text each, with its place
// SpectrumRow, spectrum_rows()            the line list: lines of one frequency summed, weak ones out
// SystemFiles, simulate_system()          one system calculated and its files' texts made
// svg_text()                              the spectrum drawn with its ppm axis (svg_plot.cpp)
// run_krvsim()                            the whole program, exit status included
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calculation.h"
#include "lineshape.h"
#include "spectrum_options.h"
#include "spin_system_file.h"
#include "tool_command_line.h"
#include "suite_data_set.h"

namespace krv::simulate {

inline constexpr std::string_view kProgramName = "krvsim";

// ---- the command line -----------------------------------------------------------------------

struct SimulateOptions {
  std::string input;            // a .json or .jsonl file, or "-" for standard input
  std::string output;           // the folder of the files; empty: beside the input (for -, here)
  bool lines_only = false;      // only STEM.csv
  bool pairs = false;           // one row per transition, with its states
  double min_intensity = kDefaultMinIntensity;
  // The spectrum's shape; unset: the file's values.
  std::optional<double> linewidth_hz;
  std::optional<int> points;
  std::optional<double> from_ppm;
  std::optional<double> to_ppm;
  std::string data_set;         // also the suite's data set of that name; empty: none
  int jobs = 0;                 // systems calculated side by side; 0: one per core
};

using CommandLine = ToolCommandLine<SimulateOptions>;

/// The arguments after the program name: options (`--name value` or `--name=value`, `-o DIR`) and
/// the input in any order, `--` ending the options. `--help` and `--version` take effect where
/// they stand. Raises a UsageFailure naming the option or the argument.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

/// The text of --help.
std::string usage_text();

// ---- the input ------------------------------------------------------------------------------

/// One system's JSON text and where it came from.
struct SystemText {
  std::string text;
  std::string place;   // as a failure names it: "AB.json", "LIB.jsonl line 3", "standard input line 2"
  std::string stem;    // the stem of its files unless its name gives one: the file's stem, or the line number
  bool named_by_file = false;  // a single system of a .json file keeps the file's stem
};

/// The systems of the input: a .json file holds one, a .jsonl file one a line (blank lines
/// skipped), standard input either (one JSON text, else JSON Lines). Raises a Failure when the
/// input cannot be read.
std::vector<SystemText> read_systems(const std::string& input, std::istream& standard_input);

/// A name made into the stem of a file name: letters, digits, ".", "-" and "_" kept, every other
/// character (and a leading ".") as "_"; at most 100 characters; empty for an empty name.
std::string file_safe(std::string_view name);

/// The folder the files go to: -o, or the input's folder, or for standard input the current one.
std::string output_folder(const SimulateOptions& options);

// ---- one system -----------------------------------------------------------------------------

/// One row of the line list.
struct SpectrumRow {
  double frequency_hz = 0;
  double intensity = 0;
  int upper = 0;  // state numbers, --pairs only
  int lower = 0;
};

/// Lines closer than this are one row (equivalent spins give such lines, split by rounding alone).
inline constexpr double kSameFrequencyHz = 1e-6;

/// The rows of `lines` in falling frequency (lines of equal frequency in their order): one per
/// transition with `pairs`, else the lines within kSameFrequencyHz of a row's first line summed
/// into it; then the rows weaker than min_intensity times the strongest left out.
std::vector<SpectrumRow> spectrum_rows(std::span<const calculation::Line> lines, bool pairs, double min_intensity);

/// The most spins the engine can hold in this machine's memory, and the bytes it needs for n.
int spin_limit();
double bytes_needed(int spins);

/// Raises a SpinSystemFailure when the system has more spins than spin_limit(), saying how many.
void check_spin_count(const SpinSystemFile& system);

/// A file's ending (".csv", ".1", ...) and its text.
using FileText = std::pair<std::string, std::string>;

/// What one system gives: its name, its files' endings and texts, and any warning.
struct SystemFiles {
  std::string name;                     // the system's "name", empty when it has none
  std::vector<FileText> files;          // named by the system's stem
  std::optional<SuiteDataSet> data_set; // with --data-set
  std::string warning;
};

/// Reads one system, calculates it and makes its texts: STEM.csv, and unless lines_only STEM.jdx
/// and STEM.svg, and with a data set its files. Raises a SpinSystemFailure or a Failure.
SystemFiles simulate_system(const SystemText& input, const SimulateOptions& options);
/// The same for a system already read.
SystemFiles system_files(const SystemText& input, const SpinSystemFile& system, const SimulateOptions& options);

/// The Lorentzian spectrum drawn for a browser: the curve, a ppm axis falling to the right with
/// ticks and labels, the title and the spectrometer frequency.
std::string svg_text(const std::string& title, double spectrometer_mhz, const FrequencyGrid& grid,
                     std::span<const double> spectrum);

// ---- the whole run --------------------------------------------------------------------------

/// The whole program. Each system's files are written by the thread that calculated it and named
/// on `out` in input order; a failing system is named with its reason on `err` in its place and
/// the others are written. Returns the exit
/// status: 0; 1 when a system (or the input) failed; 2 after a UsageFailure.
int run_krvsim(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace krv::simulate
