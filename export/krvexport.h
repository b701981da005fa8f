// krvexport.h -- KRVEXPORT, the export program: the calculated spectrum of a data set as a
//                JCAMP-DX file and its line list as a CSV file, for the tools spectra are
//                compared in
//
// The suite's vocabulary (data set, transition, transition code, state numbers) is in glossary.h.
//
// A plain command-line program: `krvexport [options] DATASET` reads the parameter file, the info
// file and the line file of DATASET in the current folder and replaces DATASET.jdx and
// DATASET.csv whole. It holds no console dialogue and hands over to no other program.
//
// ExportOptions, parse_command_line()   the command line
// read_calculated_data_set()            the lines of a data set in falling frequency
// FrequencyGrid, spectrum_grid()        the evenly spaced frequencies of the spectrum
// lorentzian_sum()                      the spectrum: one Lorentzian line per transition
// jcamp_text(), csv_text()              the two files' contents, numbers in shortest_text()
// export_data_set()                     reads, computes and writes both files
// run_krvexport()                       the whole program, exit status included
#pragma once

#include <iostream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "lineshape.h"
#include "shortest_digits.h"
#include "spectrum_options.h"
#include "tool_command_line.h"

namespace krv::exporting {

inline constexpr std::string_view kProgramName = "krvexport";

// ---- the command line -----------------------------------------------------------------------

using krv::kMaxPoints;

struct ExportOptions {
  std::string data_set;
  double linewidth_hz = 0.5;  // full width at half height of every line
  int points = 65536;
  /// The spectrum's ends in ppm: from is its first, highest point, to its last, lowest one.
  /// Unset: the highest and lowest line with a margin of kRangeMargin linewidths.
  std::optional<double> from_ppm;
  std::optional<double> to_ppm;
  std::string nucleus = "1H";  // mass number and element symbol
  /// Lines weaker than this times the strongest are left out of the spectrum, its default range
  /// and the CSV rows; 0 keeps every line.
  double min_intensity = kDefaultMinIntensity;
  bool peaks = false;  // also the peak table DATASET.peaks.jdx
};

/// The default range reaches this many linewidths beyond the highest and the lowest line.
inline constexpr double kRangeMargin = 20;

using CommandLine = ToolCommandLine<ExportOptions>;

/// A command line the program cannot follow (an unknown option, a missing or bad value, no data
/// set): reported like every Failure, with exit status 2.
using krv::UsageFailure;

/// The arguments after the program name: options (`--name value` or `--name=value`) and the
/// data set's name (or its parameter file's, DATASET.0) in any order, `--` ending the options. `--help` and `--version` take effect
/// where they stand. Raises a UsageFailure naming the option or the argument.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

/// The text of --help.
std::string usage_text();

// ---- the data set ---------------------------------------------------------------------------

/// One transition of the line file, its state numbers decoded from its transition code.
struct SpectrumLine {
  int upper = 0;
  int lower = 0;
  double frequency_hz = 0;
  double intensity = 0;
};

struct CalculatedDataSet {
  double spectrometer_mhz = 0;
  /// Every transition, in falling frequency; equal frequencies keep the line file's order.
  std::vector<SpectrumLine> lines;
};

/// Reads the parameter file (through the basis table), the info file and the line file of the
/// data set, the line file in double precision with the transition count taken from the info
/// file's sub-block sizes. Raises a Failure naming the file that is missing or damaged,
/// including a spin count that differs between the parameter and the info file and a
/// spectrometer frequency that is not above 0.
CalculatedDataSet read_calculated_data_set(const std::string& data_set);

// ---- the spectrum ---------------------------------------------------------------------------

using krv::FrequencyGrid;

/// The grid of the options: --from and --to converted from ppm with the spectrometer frequency,
/// the unset ends from the lines with their margin. Raises a UsageFailure when the range holds
/// no points in falling order (--from not above --to, or a range too narrow for its points).
FrequencyGrid spectrum_grid(const CalculatedDataSet& data_set, const ExportOptions& options);

/// The Lorentzian sum of the lines on the grid (lineshape.h).
std::vector<double> lorentzian_sum(std::span<const SpectrumLine> lines, double linewidth_hz,
                                   const FrequencyGrid& grid);

// ---- the two files --------------------------------------------------------------------------

/// Every number in the shortest digits that read back to it (shortest_digits.h).
using krv::append_shortest;
using krv::shortest_text;

/// The JCAMP-DX 5.01 NMR spectrum of the data set (jcamp_file.h), titled with its name and the
/// linewidth.
std::string jcamp_text(const ExportOptions& options, double spectrometer_mhz, const FrequencyGrid& grid,
                       std::span<const double> spectrum);

/// The line list: the header `line,upper,lower,frequency_hz,shift_ppm,intensity`, then one row per
/// line in the given order, numbered from 1; every value in the shortest digits that read back
/// to it; lines ended by CR LF.
std::string csv_text(std::span<const SpectrumLine> lines, double spectrometer_mhz);

/// The lines of the data set as the JCAMP-DX peak table (jcamp_file.h), in falling frequency.
std::string peak_text(const ExportOptions& options, const CalculatedDataSet& data_set);

/// The lines of at least options.min_intensity times the strongest, in their order.
std::vector<SpectrumLine> kept_lines(const std::vector<SpectrumLine>& lines, double min_intensity);

/// The names of the two files of a data set.
std::string jcamp_file(std::string_view data_set);
std::string csv_file(std::string_view data_set);
std::string peak_file(std::string_view data_set);

/// Reads the data set, leaves out the weak lines, computes the spectrum and the texts, then
/// replaces the JCAMP-DX file, the CSV file and (with --peaks) the peak table, writing each name
/// on `out` once it is written. A failure before the first write leaves every file as it was;
/// each file is replaced whole or not at all. A point spacing of more than a third of the
/// linewidth is warned of on `err`.
void export_data_set(const ExportOptions& options, std::ostream& out, std::ostream& err = std::cerr);

/// The whole program: the command line, then the export, --help or --version. Returns the exit
/// status: 0; 1 after a Failure (a file missing, damaged or not written), 2 after a UsageFailure;
/// either reported as one line "krvexport: <reason>" on standard error.
int run_krvexport(std::span<const std::string_view> arguments, std::ostream& out);

}  // namespace krv::exporting
