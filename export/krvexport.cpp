// krvexport.cpp -- KRVEXPORT's command line, the data set it reads, and the whole run
#include "krvexport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "tool_command_line.h"
#include "data_file.h"
#include "data_set.h"
#include "info_file.h"
#include "line_file.h"
#include "number_form.h"
#include "parameter_file.h"
#include "program.h"
#include "spectrum_options.h"

namespace krv::exporting {

// ---- the command line -----------------------------------------------------------------------

namespace {

/// The options that take a value, in the order --help lists them.
void apply_option(ExportOptions& options, std::string_view option, std::string_view value) {
  if (option == "--linewidth") {
    options.linewidth_hz = linewidth_value(option, value);
  } else if (option == "--points") {
    options.points = points_value(option, value);
  } else if (option == "--from") {
    options.from_ppm = shift_value(option, value);
  } else if (option == "--to") {
    options.to_ppm = shift_value(option, value);
  } else if (option == "--nucleus") {
    options.nucleus = nucleus_value(option, value);
  } else {
    // Reached for --min-intensity by elimination, since the walk passes on only names that
    // takes_value() accepts. An option added there without a branch here would have its value
    // stored as the minimum intensity.
    options.min_intensity = min_intensity_value(option, value);
  }
}

// The walk asks this before it looks for a value, so a name missing here is reported as unknown
// even if apply_option() has a branch for it.
bool takes_value(std::string_view option) {
  return option == "--linewidth" || option == "--points" || option == "--from" || option == "--to" ||
         option == "--nucleus" || option == "--min-intensity";
}

/// The data set's name, or the name of its parameter file: "ODCB.0" names the data set ODCB.
std::string_view data_set_name(std::string_view argument) {
  // The length test keeps a bare ".0" from being cut down to an empty name.
  if (argument.size() > 2 && argument.ends_with(".0")) argument.remove_suffix(2);
  return argument;
}

void take_data_set(std::optional<std::string>& data_set, std::string_view argument) {
  // The optional being set is what marks an earlier operand, so naming the same data set twice is
  // refused as well.
  if (data_set) throw UsageFailure(shown(argument) + ": a second data set; name one at a time");
  if (argument.empty()) throw UsageFailure("an empty data-set name");
  try {
    // The argument is checked as typed, with its ".0" still on; the suffix comes off only when the
    // name is stored.
    check_data_set_name(argument);
  } catch (const Failure& failure) {
    // A bad name is a fault of the command line, so the Failure is raised again as a UsageFailure
    // and the run ends with status 2 instead of 1.
    throw UsageFailure(failure.what());
  }
  data_set = std::string(data_set_name(argument));
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  // The callbacks below hold references to line and data_set and fill them while walk_arguments()
  // runs. The name is kept apart in an optional so that "none given" can be told from a name, and
  // moves into the options at the end.
  CommandLine line;
  std::optional<std::string> data_set;
  OptionWalk walk;
  walk.program = kProgramName;
  walk.operand = [&](std::string_view argument) { take_data_set(data_set, argument); };
  walk.flag = [&](std::string_view option) {
    if (option != "--peaks") return false;
    line.options.peaks = true;
    return true;
  };
  walk.takes_value = takes_value;
  walk.apply = [&](std::string_view option, std::string_view value) { apply_option(line.options, option, value); };
  line.request = walk_arguments(arguments, walk);
  // Help and version return before the data set is required, so "krvexport --help" works alone.
  if (line.request != Asked::work) return line;
  if (!data_set) throw UsageFailure("no data set named (usage: krvexport [options] DATASET)");
  line.options.data_set = std::move(*data_set);
  return line;
}

std::string usage_text() {
  // Only the largest number of points is taken from a constant. The defaults and the 20 linewidths
  // are plain text here and must be edited by hand when the values behind them change.
  return "Usage: krvexport [options] DATASET\n"
         "\n"
         "Writes the calculated spectrum of the data set DATASET (its files DATASET.0,\n"
         "DATASET.inf and DATASET.lin in the current folder) as the JCAMP-DX file\n"
         "DATASET.jdx, and its line list as the CSV file DATASET.csv, replacing both.\n"
         "\n"
         "  --linewidth HZ  full width at half height of every line, in Hz (default 0.5)\n"
         "  --points N      points of the spectrum, 2 to " + std::to_string(kMaxPoints) + " (default 65536)\n"
         "  --from PPM      the spectrum's high end (default: the highest line and 20\n"
         "                  linewidths more)\n"
         "  --to PPM        the spectrum's low end (default: the lowest line and 20\n"
         "                  linewidths less)\n"
         "  --nucleus NAME  the observed nucleus, such as 1H or 13C (default 1H)\n"
         "  --min-intensity X  leave out lines weaker than X times the strongest, in\n"
         "                  the spectrum, its default range and the CSV rows (default\n"
         "                  1e-06; 0 keeps every line)\n"
         "  --peaks         also writes the lines as the JCAMP-DX peak table\n"
         "                  DATASET.peaks.jdx\n"
         "  --help          shows this text\n"
         "  --version       shows the program's version\n";
}

// ---- the data set ---------------------------------------------------------------------------

CalculatedDataSet read_calculated_data_set(const std::string& data_set) {
  const std::string parameter_name = parameter_file(data_set);
  const ParameterSet parameters = read_parameter_file<double>(parameter_name, ParameterExtent::through_basis);
  // Written as a negation so that NaN is refused along with zero and negative values. The ppm
  // scale is Hz divided by this frequency, so it has to be positive.
  if (!(parameters.spectrometer_mhz > 0)) {
    throw Failure(parameter_name + ": spectrometer frequency " + shortest_text(parameters.spectrometer_mhz) +
                  " MHz; it must be above 0");
  }
  // The sub-block sizes, and with them the transition count, come from the info file, as the
  // listing and plotting programs take them.
  const std::string info_name = info_file(data_set);
  const SingleInfoFile info = read_info_file<float>(info_name);
  // The info file supplies the block sizes and the number of states, the parameter file the
  // spectrometer frequency; differing spin counts show that the two do not belong together.
  if (info.spin_count != parameters.spin_count) {
    throw Failure(info_name + ": " + std::to_string(info.spin_count) + " spins, but " + parameter_name + " has " +
                  std::to_string(parameters.spin_count));
  }
  // N spins have N+1 sub-blocks, so three spins pass four sizes: 1, 3, 3 and 1. The count has to
  // be known before the line file is read.
  const int count = transition_count(std::span<const float>(info.block_size.data(), info.spin_count + 1));

  const std::string line_name = line_file(data_set);
  const LineTable table = read_line_file<double>(line_name, count);
  CalculatedDataSet result;
  result.spectrometer_mhz = parameters.spectrometer_mhz;
  result.lines.reserve(table.entries.size());
  for (std::size_t k = 0; k < table.entries.size(); ++k) {
    const LineEntry& entry = table.entries[k];
    // The code is decoded as the other programs decode it, from its single-precision value.
    const StatePair states = decode_transition_code(static_cast<float>(entry.code));
    // Both states must exist and the lower number must come first. With the 8 states of three
    // spins, 2 and 5 pass, while 3 and 3 or 2 and 9 are refused. The message counts entries from
    // 1.
    if (!(states.lower >= 1 && states.lower < states.upper && states.upper <= info.function_count)) {
      throw Failure(line_name + ": entry " + std::to_string(k + 1) + ": transition code " + shortest_text(entry.code) +
                    " joins no two of the " + std::to_string(info.function_count) + " states");
    }
    result.lines.push_back({states.upper, states.lower, entry.frequency, entry.intensity});
  }
  // Falling frequency is the order spectrum_grid() relies on when it takes the ends of the list.
  // The stable sort leaves lines of equal frequency in the order of the line file, so repeated
  // exports list them alike.
  std::stable_sort(result.lines.begin(), result.lines.end(),
                   [](const SpectrumLine& a, const SpectrumLine& b) { return a.frequency_hz > b.frequency_hz; });
  return result;
}

// ---- the whole run --------------------------------------------------------------------------

std::string jcamp_file(std::string_view data_set) { return data_set_file(data_set, ".jdx"); }
std::string csv_file(std::string_view data_set) { return data_set_file(data_set, ".csv"); }
std::string peak_file(std::string_view data_set) { return data_set_file(data_set, ".peaks.jdx"); }

// Drops the lines below a floor set relative to the strongest one: by the rule in the usage text,
// a strongest line of 4 and a minimum of 1e-06 give a floor of 4e-06. A line exactly at the floor
// stays, and the falling frequency order is kept.
std::vector<SpectrumLine> kept_lines(const std::vector<SpectrumLine>& lines, double min_intensity) {
  std::vector<double> intensity;
  intensity.reserve(lines.size());
  for (const SpectrumLine& line : lines) intensity.push_back(line.intensity);
  const double floor = intensity_floor(intensity, min_intensity);
  std::vector<SpectrumLine> kept;
  kept.reserve(lines.size());
  for (const SpectrumLine& line : lines) {
    if (line.intensity >= floor) kept.push_back(line);
  }
  return kept;
}

void export_data_set(const ExportOptions& options, std::ostream& out, std::ostream& err) {
  const CalculatedDataSet read = read_calculated_data_set(options.data_set);
  // Weak lines go before the grid is made, so that a faint outlying line cannot stretch the
  // default range. The spectrum, the CSV rows and the peak table all use this reduced list.
  CalculatedDataSet data_set{read.spectrometer_mhz, kept_lines(read.lines, options.min_intensity)};
  const FrequencyGrid grid = spectrum_grid(data_set, options);
  // For a linewidth of 0.5 Hz the warning starts above about 0.167 Hz between points. It goes to
  // err and the export carries on, so out still holds nothing but file names.
  if (coarse_spacing(grid, options.linewidth_hz)) {
    err << kProgramName << ": warning: the points lie " << shortest_text(grid.step_hz())
        << " Hz apart, more than a third of the linewidth " << shortest_text(options.linewidth_hz)
        << " Hz; the peaks come out too low (more --points or a narrower range)\n";
  }
  const std::vector<double> spectrum = lorentzian_sum(data_set.lines, options.linewidth_hz, grid);
  // Every text is complete before any file is touched.
  std::vector<std::pair<std::string, std::string>> files = {
      {jcamp_file(options.data_set), jcamp_text(options, data_set.spectrometer_mhz, grid, spectrum)},
      {csv_file(options.data_set), csv_text(data_set.lines, data_set.spectrometer_mhz)},
  };
  // The peak table joins the list before the loop, so a failure while forming its text also leaves
  // the old files as they were.
  if (options.peaks) files.emplace_back(peak_file(options.data_set), peak_text(options, data_set));
  for (const auto& [name, text] : files) {
    // A name is printed only after its file has been replaced. If a later replacement throws, the
    // earlier files stay replaced and the names already written to out tell which.
    replace_file(name, text);
    out << name << '\n';
  }
}

int run_krvexport(std::span<const std::string_view> arguments, std::ostream& out) {
  // A file grown past the size limit must fail its write, leaving the old file, rather than end
  // the program.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const CommandLine line = parse_command_line(arguments);
    // When answered() has printed the help or the version, no data set is read and the status is
    // 0.
    if (!answered(line.request, kProgramName, usage_text, out)) export_data_set(line.options, out, std::cerr);
    // The flush stands inside the try so that a failed write of the file names is reported with
    // status 1, although the exported files are already in place by then.
    out.flush();
    if (!out) throw Failure("standard output: write error");
    return 0;
  } catch (const UsageFailure& failure) {
    report_reason(kProgramName, failure.what());
    return 2;
  } catch (const std::exception& failure) {
    report_reason(kProgramName, failure.what());
    return 1;
  }
}

}  // namespace krv::exporting
