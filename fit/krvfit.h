// krvfit.h -- KRVFIT, the fitting program: the shifts, couplings and linewidth of a spin system
//             from a measured spectrum (its whole lineshape) or from observed line frequencies
//
// A plain command-line program like krvsim, reading and writing the same spin-system file:
//   krvfit SYSTEM.json --spectrum PATH [--region FROM:TO]... [options]
//   krvfit SYSTEM.json --lines OBSERVED.csv [options]
// It writes the fitted system (STEM.fit.json), with a lineshape fit the drawing STEM.fit.svg,
// with --data-set NAME the suite's data set of the fitted system beside it, and a report on
// standard output.
//
// FitOptions, parse_command_line()   the command line
// fit_parameters()                    a file's system as the fit's parameter table lists it
// FitOutcome, fitted_system()         what a fit found, put into the spin-system file
// fit_report()                        the report on standard output
// fit_svg()                           measured, calculated and their difference drawn
// run_krvfit()                        the whole program, exit status included
#pragma once

#include <ostream>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "least_squares.h"
#include "parameters.h"
#include "regions.h"
#include "spin_system_file.h"
#include "tool_command_line.h"

namespace krv::fitting {

inline constexpr std::string_view kProgramName = "krvfit";

struct FitOptions {
  std::string system;                       // the start, a spin-system file
  std::string spectrum;                     // --spectrum: a lineshape fit
  std::string lines;                        // --lines: a fit to observed frequencies
  std::vector<Region> regions;              // --region; none: where the signal stands above the noise
  std::string output;                       // -o; empty: STEM.fit.json beside the system
  std::vector<std::string> fix;             // added to the file's "fix"
  std::vector<std::vector<std::string>> same;  // added to the file's "same"
  std::vector<double> broadening{3, 1, 0.3, 0};
  int jobs = 0;                             // threads; 0: one per core, at most 8
  int iterations = 200;                     // the most steps of each fit (each broadening's)
  std::string data_set;                     // --data-set: the fitted system's data set; empty: none
};

using CommandLine = ToolCommandLine<FitOptions>;

/// The arguments after the program name. Raises a UsageFailure naming the option or argument.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

/// The text of --help.
std::string usage_text();

/// The parameters of a file's system: shifts (Hz, named by the spin's label or its number from
/// 1), the listed couplings (LABEL1-LABEL2), the linewidth and the scale (the file's, else 1).
std::vector<FitParameter> fit_parameters(const SpinSystemFile& system);

/// What a fit found, whichever kind.
struct FitOutcome {
  std::vector<double> values;       // every parameter of the table
  std::vector<double> free_values;
  Covariance covariance;            // of the free values (empty where none was had)
  std::string covariance_failure;
  bool lineshape = true;
  double r_factor_percent = 0;      // lineshape
  double baseline = 0;              // lineshape
  double rms_hz = 0;                // lines
  std::vector<double> observed_hz;  // lines: each observed line, its calculated frequency, its states
  std::vector<double> calculated_hz;
  std::vector<std::pair<int, int>> states;
  int iterations = 0;
  bool converged = false;
  std::string reason;
};

/// The start's file with the fitted values in their places and the fit's fields set: "scale",
/// "errors" (shifts in ppm, the rest in Hz; every member of a shared value under its own name),
/// "correlation" (the free values' names and their matrix), "r_factor_percent" or "rms_hz",
/// "iterations", "converged".
SpinSystemFile fitted_system(const SpinSystemFile& start, const ParameterTable& table, const FitOutcome& outcome);

/// The table of parameters with their errors and the fit's figure of merit, one line each.
std::string fit_report(const SpinSystemFile& start, const ParameterTable& table, const FitOutcome& outcome);

/// The measured spectrum over the regions above the calculated one, their difference below,
/// region after region from left to right, each with its ppm axis. `shift_ppm` falls; a region
/// ends where the next point lies more than twice the closest spacing below.
std::string fit_svg(const std::string& title, std::span<const double> shift_ppm, std::span<const double> measured,
                    std::span<const double> calculated);

/// The whole program. Returns the exit status: 0; 1 for an input refused or a fit that did not
/// converge (its best point still written); 2 after a UsageFailure.
int run_krvfit(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace krv::fitting
