// krvfit.cpp -- KRVFIT's command line and the whole run: read, fit, write
#include "krvfit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tool_command_line.h"
#include "engine_lines.h"
#include "engine_system.h"
#include "file_replacement.h"
#include "line_fit.h"
#include "lineshape_fit.h"
#include "measured_spectrum.h"
#include "spectrum_options.h"
#include "suite_data_set.h"

namespace krv::fitting {

// ---- the command line -----------------------------------------------------------------------

namespace {

// Splits at commas and refuses empty parts, so "A,B-C" gives two names while "A,", ",A" and "A,,B"
// are errors. The result holds at least one name, which broadening_value() relies on when it looks
// at the last step.
std::vector<std::string> names_of(std::string_view option, std::string_view value) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = value.find(',', from);
    const std::string_view name = value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (name.empty()) throw UsageFailure(std::string(option) + " " + shown(value) + ": an empty name");
    names.emplace_back(name);
    if (comma == std::string_view::npos) return names;
    from = comma + 1;
  }
}

std::vector<double> broadening_value(std::string_view option, std::string_view value) {
  std::vector<double> steps;
  for (const std::string& text : names_of(option, value)) {
    double hz = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hz);
    // The whole text must be consumed, so "1Hz" is refused. Writing the test as !(hz >= 0) also
    // catches NaN, for which every ordered comparison is false; infinity needs the check of its
    // own.
    if (error != std::errc() || end != text.data() + text.size() || !(hz >= 0) || !std::isfinite(hz)) {
      throw UsageFailure(std::string(option) + " " + shown(value) + ": not a list of broadenings in Hz, 0 or above");
    }
    steps.push_back(hz);
  }
  // Each step adds to the line broadening, so only a final 0 makes the last fit describe the
  // spectrum without extra width.
  if (steps.back() != 0) throw UsageFailure(std::string(option) + " " + shown(value) + ": the last broadening must be 0");
  return steps;
}

// Accepts whole numbers from 1 to `most`. A number too large for int sets the error code, and
// trailing characters show up as `end` falling short, so "8x" is refused as well.
int count_value(std::string_view option, std::string_view value, int most, std::string_view what) {
  int count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count < 1 || count > most) {
    throw UsageFailure(std::string(option) + " " + shown(value) + ": not a number of " + std::string(what) + " from 1 to " +
                       std::to_string(most));
  }
  return count;
}

// Must list the same options as apply_option(). A name added only here would fall into that
// function's last branch and be read as an iteration count.
bool takes_value(std::string_view option) {
  return option == "-o" || option == "--output" || option == "--spectrum" || option == "--lines" ||
         option == "--region" || option == "--fix" || option == "--same" || option == "--broadening" ||
         option == "--jobs" || option == "--iterations" || option == "--data-set";
}

// --region, --fix and --same add to what came before; for the other options the last one given
// wins. Each --same keeps its names together as one group, while the names of --fix go into one
// flat list.
void apply_option(FitOptions& options, std::string_view option, std::string_view value) {
  // parse_command_line() takes an empty string to mean that an option wasn't given, so an empty
  // value has to be refused here.
  if (value.empty()) throw UsageFailure(std::string(option) + ": an empty value");
  if (option == "-o" || option == "--output") {
    options.output = std::string(value);
  } else if (option == "--spectrum") {
    options.spectrum = std::string(value);
  } else if (option == "--lines") {
    options.lines = std::string(value);
  } else if (option == "--region") {
    try {
      options.regions.push_back(parse_region(value));
    } catch (const Failure& failure) {
      // Rethrown as a UsageFailure, because a bad region is a mistake in the command line and not
      // in an input file.
      throw UsageFailure(std::string(option) + ": " + failure.what());
    }
  } else if (option == "--fix") {
    for (auto& name : names_of(option, value)) options.fix.push_back(std::move(name));
  } else if (option == "--same") {
    options.same.push_back(names_of(option, value));
  } else if (option == "--broadening") {
    options.broadening = broadening_value(option, value);
  } else if (option == "--data-set") {
    options.data_set = data_set_value(option, value);
  } else if (option == "--jobs") {
    options.jobs = count_value(option, value, 256, "threads");
  } else {
    options.iterations = count_value(option, value, 100000, "iterations");
  }
}

}  // namespace

// walk_arguments() calls the handlers set here, which fill in `line`. The checks that concern
// several options follow the walk, since options may come in any order.
CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine line;
  bool have_system = false;
  OptionWalk walk;
  walk.program = kProgramName;
  walk.dash_is_operand = false;  // the start is a file, never standard input
  walk.operand = [&](std::string_view argument) {
    if (have_system) throw UsageFailure(shown(argument) + ": a second spin system; name one");
    line.options.system = std::string(argument);
    have_system = true;
  };
  walk.takes_value = takes_value;
  walk.apply = [&](std::string_view option, std::string_view value) { apply_option(line.options, option, value); };
  line.request = walk_arguments(arguments, walk);
  // A request for help or the version returns before the completeness checks, so it works without
  // naming a system or a spectrum.
  if (line.request != Asked::work) return line;
  const FitOptions& options = line.options;
  // The flag tells whether an operand came at all; the second test also refuses one given as an
  // empty string.
  if (!have_system || line.options.system.empty()) {
    throw UsageFailure("no spin system named (usage: krvfit SYSTEM.json --spectrum PATH | --lines OBSERVED.csv)");
  }
  // The two are equal when both are empty or both are set, so a single comparison refuses
  // "neither" and "both".
  if (options.spectrum.empty() == options.lines.empty()) {
    throw UsageFailure("name either --spectrum PATH or --lines OBSERVED.csv");
  }
  if (!options.lines.empty() && !options.regions.empty()) throw UsageFailure("--region belongs to --spectrum, not to --lines");
  return line;
}

std::string usage_text() {
  return "Usage: krvfit SYSTEM.json --spectrum PATH [--region FROM:TO]... [options]\n"
         "       krvfit SYSTEM.json --lines OBSERVED.csv [options]\n"
         "\n"
         "Fits the shifts, the listed couplings, the linewidth and the scale of a spin\n"
         "system (a krvsim spin-system file) to a measured spectrum, or its shifts and\n"
         "couplings to observed line frequencies, and writes the fitted system, a report\n"
         "on standard output and, for a spectrum, STEM.fit.svg.\n"
         "\n"
         "  --spectrum PATH          a Bruker processed-data folder (pdata/N, or the\n"
         "                           experiment folder for pdata/1), a JCAMP-DX file (.jdx,\n"
         "                           .dx) or a CSV file (ppm,intensity or hz,intensity)\n"
         "  --region FROM:TO         where it is compared, in ppm, high:low (repeatable);\n"
         "                           default: where the signal stands above the noise\n"
         "  --lines OBSERVED.csv     frequency_hz[,weight][,upper,lower]: lines without\n"
         "                           states take the nearest line of the start\n"
         "  -o, --output FILE.json   the fitted system (default STEM.fit.json beside SYSTEM)\n"
         "  --fix NAME[,NAME...]     held at the start (a spin's label, LABEL1-LABEL2,\n"
         "                           linewidth, scale); repeatable\n"
         "  --same NAME,NAME...      parameters sharing one value; repeatable\n"
         "  --broadening HZ,HZ,...   extra line broadenings fitted in turn, the last 0\n"
         "                           (default 3,1,0.3,0)\n"
         "  --data-set NAME          also the suite's data set NAME of the fitted system\n"
         "                           (.0, .inf, sub-block files, .lin) beside the fitted\n"
         "                           system, for krv4, krv5 and krv6 (up to seven spins)\n"
         "  --iterations N           the most steps of each fit (default 200)\n"
         "  --jobs N                 threads (default: the cores, at most 8)\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0 fitted; 1 an input refused or no convergence (the best point is\n"
         "still written); 2 a command line it cannot follow.\n";
}

// ---- the run --------------------------------------------------------------------------------

namespace {

// Binary mode keeps the bytes as they are on every platform. The Failure carries the path, so
// callers needn't add it.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the result beside the input: "runs/mix.json" becomes "runs/mix.fit.json".
std::string default_output(const std::string& system) {
  std::filesystem::path path(system);
  return (path.parent_path() / (path.stem().string() + ".fit.json")).string();
}

// Only a .json ending is replaced: "mix.fit.json" gives "mix.fit.svg", but "mix.out" gives
// "mix.out.svg".
std::string svg_path_of(const std::string& output) {
  std::filesystem::path path(output);
  if (path.extension() == ".json") path.replace_extension();
  return path.string() + ".svg";
}

// hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1 and
// holds large machines to 8. A count given with --jobs isn't held to 8.
int thread_count(int jobs) {
  if (jobs > 0) return jobs;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

/// The region points of a measured spectrum, as the lineshape fit compares them.
ComparedPoints compared_points(const MeasuredSpectrum& spectrum, const std::vector<int>& indices, double mhz) {
  ComparedPoints points;
  points.whole = spectrum.intensity;
  // The mean spacing over the whole spectrum, positive because the shifts fall. From 10 to 0 ppm
  // in 10001 points at 400 MHz it is 0.001 * 400 = 0.4 Hz. At least two points are needed, or the
  // division is by zero; fit() checks this beforehand.
  points.step_hz = (spectrum.shift_ppm.front() - spectrum.shift_ppm.back()) / (spectrum.point_count() - 1) * mhz;
  for (const int i : indices) {
    points.frequency_hz.push_back(spectrum.shift_ppm[i] * mhz);
    points.measured.push_back(spectrum.intensity[i]);
    // Keeps the place of each region point in `whole`, since neighbours in the compared list may
    // lie far apart in the spectrum.
    points.index.push_back(i);
  }
  return points;
}

// Reads the start, builds the table, then takes one of two paths: a lineshape fit to a spectrum or
// a frequency fit to observed lines. Both fill the same FitOutcome, so the writing below is
// shared. Returns 0, or 1 when the fit didn't converge; bad input leaves by exception.
int fit(const FitOptions& options, std::ostream& out, std::ostream& err) {
  const SpinSystemFile start = [&] {
    try {
      return read_spin_system(read_text(options.system));
    } catch (const SpinSystemFailure& failure) {
      // The parser's message lacks the file's name, so it is added here.
      throw Failure(options.system + ": " + failure.what());
    }
  }();
  // Checked before the fit, so that a system the suite's format can't hold is refused at once and
  // not after a long calculation.
  if (!options.data_set.empty()) {
    if (const auto refusal = data_set_refusal(start)) throw UsageFailure(options.system + ": " + *refusal);
  }
  const bool lineshape = !options.spectrum.empty();
  // The command line adds to the file's own fix list and can't release a parameter held there. The
  // same groups below are combined in the same way.
  std::vector<std::string> fixed = start.fix;
  fixed.insert(fixed.end(), options.fix.begin(), options.fix.end());
  if (!lineshape) {  // frequencies say nothing of the linewidth and the scale
    fixed.emplace_back("linewidth");
    fixed.emplace_back("scale");
  }
  std::vector<std::vector<std::string>> same = start.same;
  same.insert(same.end(), options.same.begin(), options.same.end());
  // Combines the starting values with the holds and ties. `free_values` is indexed by what remains
  // free here, while the values in the report and the fitted file follow the full table.
  const ParameterTable table(fit_parameters(start), fixed, same);
  if (table.free_count() == 0) throw Failure("every parameter is fixed: nothing to fit");
  const calculation::SpinSystem system = engine_system(start);
  const int threads = thread_count(options.jobs);
  MarquardtSettings settings;
  settings.max_iterations = options.iterations;

  FitOutcome outcome;
  outcome.lineshape = lineshape;
  std::vector<double> shown_ppm, shown_measured, shown_calculated;
  if (lineshape) {
    const MeasuredSpectrum spectrum = read_spectrum(options.spectrum, start.spectrometer_mhz);
    if (spectrum.point_count() < 2) throw Failure(options.spectrum + ": fewer than two points");
    std::vector<Region> regions = options.regions;
    // Regions given on the command line replace the search for signals altogether; the two aren't
    // merged.
    if (regions.empty()) {
      regions = signal_regions(spectrum, start.spectrometer_mhz);
      if (regions.empty()) throw Failure(options.spectrum + ": no signal stands above the noise; name the regions");
    }
    const std::vector<int> indices = region_points(spectrum, regions);
    const ComparedPoints points = compared_points(spectrum, indices, start.spectrometer_mhz);
    EngineLines source(system, table);
    const LineshapeFit fit = fit_lineshape(source, table, points, options.broadening, threads, settings);
    outcome.free_values = fit.free_values;
    outcome.covariance = fit.covariance;
    outcome.covariance_failure = fit.covariance_failure;
    outcome.r_factor_percent = fit.r_factor_percent;
    outcome.baseline = fit.baseline;
    outcome.iterations = fit.iterations;
    outcome.converged = fit.converged;
    outcome.reason = fit.reason;
    // The drawing needs shifts, measured and calculated values point for point, so the shifts are
    // picked by the same indices as the compared points.
    for (const int i : indices) shown_ppm.push_back(spectrum.shift_ppm[i]);
    shown_measured = points.measured;
    shown_calculated = fit.calculated;
  } else {
    const LineFit fit = fit_lines(system, table, read_observed_lines(options.lines), settings);
    outcome.free_values = fit.free_values;
    outcome.covariance = fit.covariance;
    outcome.covariance_failure = fit.covariance_failure;
    outcome.rms_hz = fit.rms_hz;
    outcome.calculated_hz = fit.calculated_hz;
    // Takes the lines as the fit returns them, with the states it settled on, since an observed
    // line may come without any.
    for (const auto& line : fit.lines) {
      outcome.observed_hz.push_back(line.frequency_hz);
      outcome.states.emplace_back(line.upper, line.lower);
    }
    outcome.iterations = fit.iterations;
    outcome.converged = fit.converged;
    outcome.reason = fit.reason;
  }
  // Expands the free values to one value per table parameter, fixed and shared ones included.
  // fitted_system() and fit_report() index by table position, so this has to come before both.
  outcome.values = table.values_of(outcome.free_values);

  const std::string output = options.output.empty() ? default_output(options.system) : options.output;
  // Files and report are produced whether or not the fit converged, so the best point isn't lost.
  // Each path is printed after its file is written.
  const SpinSystemFile fitted = fitted_system(start, table, outcome);
  replace_file(output, spin_system_json(fitted));
  out << fit_report(start, table, outcome);
  out << output << '\n';
  if (lineshape) {
    const std::string svg = svg_path_of(output);
    // The drawing is titled with the system's own name, or with the stem of its file when it has
    // none.
    const std::string title = (start.name.empty() ? std::filesystem::path(options.system).stem().string() : start.name) + " fitted";
    replace_file(svg, fit_svg(title, shown_ppm, shown_measured, shown_calculated));
    out << svg << '\n';
  }
  if (!options.data_set.empty()) {
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    for (const std::string& path :
         write_suite_data_set(folder.empty() ? "." : folder.string(), options.data_set, suite_data_set(fitted))) {
      out << path << '\n';
    }
  }
  if (!outcome.converged) {
    // Goes to `err`, apart from the report on `out`, so that the warning is still seen when the
    // report is redirected to a file.
    err << kProgramName << ": the fit did not converge (" << outcome.reason << "); its best point is written to " << output
        << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

// Parsing happens inside the callback, so that run_command() covers a bad command line as well as
// a failure of the fit. A request for help or the version is answered with status 0 and never
// reaches fit().
int run_krvfit(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  return run_command(kProgramName, out, err, [&] {
    const CommandLine line = parse_command_line(arguments);
    if (answered(line.request, kProgramName, usage_text, out)) return 0;
    return fit(line.options, out, err);
  });
}

}  // namespace krv::fitting
