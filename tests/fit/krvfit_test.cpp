// krvfit_test.cpp -- the program in this process: a synthetic spectrum and observed lines fitted
// through its command line, the measured ODCB spectrum where it is present, the fitted system's
// data set against krvsim's, and the refusals
#include "krvfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calculation.h"
#include "engine_system.h"
#include "krvsim.h"
#include "lineshape.h"
#include "spin_system_file.h"
#include "test_support.h"

namespace krv::fitting {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = 0;
  std::string out, err;
};

// Calls the program's entry point in this process, without a program name in front of the
// arguments. The views point into the by-value vector, which outlives the call.
ProgramRun run(std::vector<std::string> arguments) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  ProgramRun result;
  result.status = run_krvfit(views, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// Gives the whole file, or an empty string when it cannot be opened. Comparing two files therefore
// needs a separate check that they are not empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// ABX at 300 MHz, 0.2 Hz lines.
constexpr const char* kTruth = R"({"name": "ABX", "spectrometer_mhz": 300,
  "spins": [{"label": "HA", "shift_ppm": 2.0}, {"label": "HB", "shift_ppm": 2.05}, {"label": "HX", "shift_ppm": 2.3}],
  "couplings_hz": [["HA", "HB", 12], ["HA", "HX", 7], ["HB", "HX", -3]], "linewidth_hz": 0.2})";

/// The start: every shift 0.6 to 1 Hz off, every coupling 0.5 Hz off, lines 0.5 Hz wide.
constexpr const char* kStart = R"({"name": "ABX", "spectrometer_mhz": 300,
  "spins": [{"label": "HA", "shift_ppm": 2.0022}, {"label": "HB", "shift_ppm": 2.0475}, {"label": "HX", "shift_ppm": 2.3033}],
  "couplings_hz": [["HA", "HB", 12.5], ["HA", "HX", 6.5], ["HB", "HX", -2.5]], "linewidth_hz": 0.5})";

/// The spectrum of kTruth from 720 to 570 Hz at 0.02 Hz a point, with the suite's own Lorentzian
/// sum (peak heights, not areas), noise of 1 % of the tallest line and a baseline a fifth of it.
void write_synthetic_spectrum(const std::string& path, unsigned seed) {
  // Spectrum and expected values come from the same kTruth text, so changing it there changes
  // both.
  const SpinSystemFile file = read_spin_system(kTruth);
  calculation::SpinSystem system;
  system.spectrometer_mhz = file.spectrometer_mhz;
  system.labels = file.labels;
  system.shift_ppm = file.shift_ppm;
  system.coupling_hz = file.coupling_matrix();
  std::vector<double> f, intensity;
  for (const auto& line : calculation::calculate(system).lines) {
    f.push_back(line.frequency_hz);
    intensity.push_back(line.intensity);
  }
  // 150 Hz in 7500 steps is 0.02 Hz a step, both ends included, so a 0.2 Hz line is ten steps wide
  // at half height.
  const FrequencyGrid grid{720, 570, 7501};
  const std::vector<double> spectrum = lorentzian_sum(f, intensity, file.linewidth_hz, grid);
  const double tallest = *std::max_element(spectrum.begin(), spectrum.end());
  // A fixed seed repeats the same noise on each run with the same standard library.
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 0.01 * tallest);
  std::ofstream out(path);
  out << "hz,intensity\n";
  // 17 significant digits bring a double back exactly from text, so the file adds no rounding of
  // its own to the noise.
  out.precision(17);
  // The factor 1000 gives the fit a scale to find. With the tallest line at 1, its top is written
  // as 1000 * (1 + 0.002) = 1002 plus noise of standard deviation 10.
  for (int j = 0; j < grid.points; ++j) out << grid.at(j) << ',' << 1000 * (spectrum[j] + 0.002 * tallest + noise(random)) << '\n';
}

// The allowed deviation is three times the error the fit itself reports, so both the values and
// their error estimates are under test. Two seeds keep one lucky noise pattern from deciding.
TEST(krvfit_program, synthetic_spectrum_gives_the_truth_within_three_standard_errors) {
  const SpinSystemFile truth = read_spin_system(kTruth);
  for (const unsigned seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    test::TempFolder folder;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream("abx.json") << kStart;
    write_synthetic_spectrum("abx.csv", seed);
    // At 300 MHz the regions are 699 to 681 Hz, around HX at 690 Hz, and 624 to 591 Hz, around HB
    // at 615 and HA at 600 Hz. The output name is left to the program, which turns abx.json into
    // abx.fit.json and abx.fit.svg.
    const ProgramRun r = run({"abx.json", "--spectrum", "abx.csv", "--region", "2.33:2.27", "--region", "2.08:1.97"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("R-factor"), std::string::npos) << r.out;
    const SpinSystemFile fitted = read_spin_system(read_file("abx.fit.json"));
    const auto& result = fitted.fit_result;
    // Stops here on failure, since the errors used as tolerances below mean little for an
    // unfinished fit.
    ASSERT_TRUE(result["converged"].get<bool>());
    const auto& errors = result["errors"];
    const char* labels[] = {"HA", "HB", "HX"};
    for (int s = 0; s < 3; ++s) {
      EXPECT_LT(std::abs(fitted.shift_ppm[s] - truth.shift_ppm[s]), 3 * errors[labels[s]].get<double>()) << labels[s];
    }
    // The names follow the order of couplings_hz in kTruth, because couplings are compared by
    // index but errors are looked up by name. Signs count: HB-HX has to come out near -3, not 3.
    const char* pairs[] = {"HA-HB", "HA-HX", "HB-HX"};
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(std::abs(fitted.couplings[c].hz - truth.couplings[c].hz), 3 * errors[pairs[c]].get<double>()) << pairs[c];
    }
    EXPECT_LT(std::abs(fitted.linewidth_hz - 0.2), 3 * errors["linewidth"].get<double>());
    EXPECT_LT(result["r_factor_percent"].get<double>(), 10);
    EXPECT_EQ(result["correlation"]["parameters"].size(), 8u);  // 3 shifts, 3 couplings, linewidth, scale
    const std::string svg = read_file("abx.fit.svg");
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n') > 10, true);
    // The escape is the Greek small delta, so this also checks that the label reaches the file in
    // the encoding of the test's own strings.
    EXPECT_NE(svg.find("\u03b4 / ppm"), std::string::npos);
  }
}

// Sharing comes from both sources at once: the file's "same" ties the two couplings, --same on the
// command line ties the two shifts. The observed lines carry no noise, hence the tolerances of
// 1e-6.
TEST(krvfit_program, observed_lines_with_shared_shifts_and_the_output_named) {
  test::TempFolder folder;
  // A2X: two equivalent A (600 Hz) and X (690 Hz), J(A,X) 7 Hz, started 0.2 Hz off (lines without
  // states take the nearest line of the start: X's lines lie 0.54 Hz apart).
  std::ofstream("a2x.json") << R"({"spectrometer_mhz": 300,
    "spins": [{"label": "A1", "shift_ppm": 2.0007}, {"label": "A2", "shift_ppm": 2.0007}, {"label": "X", "shift_ppm": 2.3}],
    "couplings_hz": [["A1", "X", 6.8], ["A2", "X", 6.8]], "same": [["A1-X", "A2-X"]]})";
  {
    // The observed lines: those of the truth (A 600 Hz, J 7 Hz; not first order at 90 Hz apart),
    // without their states, lines of one frequency once.
    calculation::SpinSystem truth(3, 300);
    // Spins are numbered from 0 here, so A1 and A2 are 0 and 1 and X is 2. The coupling between
    // the two A spins is left unset, as it is in the start file.
    truth.shift_ppm = {2, 2, 2.3};
    truth.set_coupling(0, 2, 7);
    truth.set_coupling(1, 2, 7);
    std::vector<double> observed;
    for (const auto& line : calculation::lines_of(calculation::solve_system(truth))) {
      // Equivalent spins can give several transitions at one frequency; those within 1e-6 Hz of
      // each other are kept once, and lines of intensity 0.01 or less are dropped.
      const bool seen = std::any_of(observed.begin(), observed.end(), [&](double f) { return std::abs(f - line.frequency_hz) < 1e-6; });
      if (line.intensity > 0.01 && !seen) observed.push_back(line.frequency_hz);
    }
    // Settles the number of observed lines before the fit, so that a change in the engine's line
    // list shows up here and not as a puzzling fit result.
    ASSERT_EQ(observed.size(), 8u);
    std::ofstream lines("lines.csv");
    lines.precision(17);
    lines << "frequency_hz\n";
    for (const double f : observed) lines << f << '\n';
  }
  const ProgramRun r = run({"a2x.json", "--lines", "lines.csv", "--same", "A1,A2", "--fix", "X", "-o", "out.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const SpinSystemFile fitted = read_spin_system(read_file("out.json"));
  EXPECT_NEAR(fitted.shift_ppm[0] * 300, 600, 1e-6);
  EXPECT_NEAR(fitted.shift_ppm[1] * 300, 600, 1e-6);
  // Compared exactly, unlike its neighbours: a fixed parameter has to pass through reading,
  // fitting and writing without any change.
  EXPECT_EQ(fitted.shift_ppm[2], 2.3);
  EXPECT_NEAR(fitted.couplings[0].hz, 7, 1e-6);
  EXPECT_NEAR(fitted.couplings[1].hz, 7, 1e-6);
  EXPECT_LT(fitted.fit_result["rms_hz"].get<double>(), 1e-6);
  // A fit to lines reports its deviation in Hz; the R-factor belongs to a fit to a spectrum.
  EXPECT_FALSE(fitted.fit_result.contains("r_factor_percent"));
  // X was fixed and not fitted, so it has no standard error.
  EXPECT_FALSE(fitted.fit_result["errors"].contains("X"));
  // The plot would take its name from -o, but a fit to lines draws none.
  EXPECT_FALSE(fs::exists("out.svg"));
}

// The fit runs first because krvsim then reads the system it wrote. Both programs should produce
// the same bytes from it.
TEST(krvfit_program, the_data_set_of_the_fit_is_the_one_krvsim_writes_for_the_fitted_system) {
  test::TempFolder folder;
  std::ofstream("abx.json") << kStart;
  {
    std::ofstream lines("lines.csv");
    lines.precision(17);
    lines << "frequency_hz\n";
    // Repeated frequencies stay in the list here, unlike in the test above; only the weak lines
    // are left out.
    for (const auto& line : calculation::lines_of(calculation::solve_system(engine_system(read_spin_system(kTruth))))) {
      if (line.intensity > 0.01) lines << line.frequency_hz << '\n';
    }
  }
  // Made beforehand for the fit's -o path; nothing in the test makes the folder sim for krvsim.
  fs::create_directory("fit");
  const ProgramRun fit = run({"abx.json", "--lines", "lines.csv", "-o", "fit/abx.fit.json", "--data-set", "ABX"});
  ASSERT_EQ(fit.status, 0) << fit.err;

  std::vector<std::string_view> arguments = {"--lines-only", "--data-set", "ABX", "-o", "sim", "fit/abx.fit.json"};
  std::ostringstream out, err;
  std::istringstream in;
  ASSERT_EQ(simulate::run_krvsim(arguments, in, out, err), 0) << err.str();
  // Three spins: the parameter and info files, four sub-block files, the line file.
  std::vector<std::string> data_set;
  std::istringstream written(out.str());
  // krvsim prints the paths it writes one to a line. The prefix picks out the data set, and the
  // bare file names then serve for both folders.
  for (std::string path; std::getline(written, path);) {
    if (path.starts_with("sim/ABX")) data_set.push_back(fs::path(path).filename().string());
  }
  ASSERT_EQ(data_set.size(), 7u) << out.str();
  for (const std::string& file : data_set) {
    SCOPED_TRACE(file);
    // The newline in the search makes the name end there, so a longer name that merely begins the
    // same does not count.
    EXPECT_NE(fit.out.find("fit/" + file + "\n"), std::string::npos) << fit.out;
    const std::string fitted = read_file("fit/" + file);
    // A missing file also reads as empty, and two missing files would pass the comparison below.
    EXPECT_FALSE(fitted.empty());
    EXPECT_EQ(fitted, read_file("sim/" + file));
  }
}

// Skips, and does not fail, where the measured spectrum is absent or xz cannot unpack it.
TEST(krvfit_program, shared_odcb_spectrum_reaches_the_published_r_factor) {
  const fs::path packed = fs::path(KRV_SHARED_SPECTRA) / "ODCB/pdata/1/1r.xz";
  if (!fs::exists(packed)) GTEST_SKIP() << packed << " is not present";
  test::TempFolder folder;
  fs::create_directories("ODCB/pdata/1");
  // The processing parameters are copied next to the unpacked data, in the folder layout that
  // --spectrum ODCB is given.
  fs::copy_file(packed.parent_path() / "procs", "ODCB/pdata/1/procs");
  const std::string unpack = "xz -dc '" + packed.string() + "' > ODCB/pdata/1/1r";
  if (std::system(unpack.c_str()) != 0) GTEST_SKIP() << "xz could not unpack " << packed;
  // The start of the spectrum's folder: shifts 2258 and 2195 Hz at 300.13 MHz, J 0.5, 7.5, 2.5,
  // 7.5 Hz, lines 0.1 Hz wide.
  std::ofstream("odcb.json") << R"({"spectrometer_mhz": 300.13,
    "spins": [{"label": "A", "shift_ppm": 7.523406523839669}, {"label": "A'", "shift_ppm": 7.523406523839669},
              {"label": "B", "shift_ppm": 7.313497484423417}, {"label": "B'", "shift_ppm": 7.313497484423417}],
    "couplings_hz": [["A", "A'", 0.5], ["A", "B", 7.5], ["A", "B'", 2.5], ["A'", "B", 2.5], ["A'", "B'", 7.5], ["B", "B'", 7.5]],
    "linewidth_hz": 0.1})";
  // The regions are about 2269.6 to 2246.8 Hz and 2206.6 to 2183.4 Hz, around the two start
  // shifts. The four --same options reduce four shifts and six couplings to two shifts and four
  // couplings.
  const ProgramRun r = run({"odcb.json", "--spectrum", "ODCB", "--region", "7.562:7.486", "--region", "7.352:7.275", "--same",
                     "A,A'", "--same", "B,B'", "--same", "A-B,A'-B'", "--same", "A-B',A'-B"});
  ASSERT_EQ(r.status, 0) << r.err;
  const SpinSystemFile fitted = read_spin_system(read_file("odcb.fit.json"));
  EXPECT_LE(fitted.fit_result["r_factor_percent"].get<double>(), 12.04) << r.out;
  EXPECT_TRUE(fitted.fit_result["converged"].get<bool>());
}

TEST(krvfit_program, refusals_write_nothing) {
  // Status 2 goes with mistakes in the options themselves and with a system too large for the data
  // set; status 1 with those that show only against the input files, such as an unknown parameter
  // name or an empty region.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string reason;  // the start of the line on standard error, after "krvfit: "
  } cases[] = {
      {{"abx.json"}, 2, "name either --spectrum PATH or --lines OBSERVED.csv"},
      {{"abx.json", "--spectrum", "abx.csv", "--lines", "l.csv"}, 2, "name either --spectrum PATH or --lines OBSERVED.csv"},
      {{"abx.json", "--spectrum", "abx.csv", "--bogus"}, 2, "--bogus: unknown option"},
      {{"abx.json", "--spectrum", "abx.csv", "--broadening", "1,0.5"}, 2, "--broadening 1,0.5: the last broadening must be 0"},
      {{"abx.json", "--spectrum", "abx.jdx"}, 1, "abx.jdx: "},
      {{"abx.json", "--spectrum", "abx.csv", "--region", "3.5:3.4"}, 1, "region"},
      {{"abx.json", "--spectrum", "abx.csv", "--region", "2.10003:2.10001"}, 1, "region"},
      {{"abx.json", "--spectrum", "abx.csv", "--fix", "HQ"}, 1, "--fix HQ: no such parameter"},
      {{"abx.json", "--spectrum", "abx.csv", "--same", "HA,HQ"}, 1, "--same HQ: no such parameter"},
      {{"abx.json", "--spectrum", "abx.csv", "--region", "2.1:2.0998"}, 1, "9 parameters to fit (the baseline among them) and only"},
      {{"missing.json", "--spectrum", "abx.csv"}, 1, "missing.json: No such file or directory"},
      {{"abx.json", "--spectrum", "abx.csv", "--data-set", "a/b"}, 2, "--data-set a/b: not a data-set name"},
      {{"eight.json", "--spectrum", "abx.csv", "--data-set", "E"}, 2,
       "eight.json: --data-set: 8 spins; the suite's data set holds at most 7"},
  };
  // Each case gets a new folder with all the input files, so only its arguments make it fail. The
  // spectrum spans 720 to 570 Hz: 3.5:3.4 ppm is 1050 to 1020 Hz, outside it; 2.10003:2.10001
  // falls between two points; 2.1:2.0998 holds about four points for nine parameters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    test::TempFolder folder;
    std::ofstream("abx.json") << kStart;
    // One spin more than the data set holds. The spins have no labels, so the coupling names them
    // by number, counted from 1.
    std::ofstream("eight.json") << R"({"spectrometer_mhz": 300, "spins": [{"shift_ppm": 1}, {"shift_ppm": 1.1},
      {"shift_ppm": 1.2}, {"shift_ppm": 1.3}, {"shift_ppm": 1.4}, {"shift_ppm": 1.5}, {"shift_ppm": 1.6}, {"shift_ppm": 1.7}],
      "couplings_hz": [[1, 2, 7]]})";
    write_synthetic_spectrum("abx.csv", 1);
    std::ofstream("abx.jdx") << "hz,intensity\n1,2\n";  // a CSV file named as JCAMP-DX
    const ProgramRun r = run(c.arguments);
    EXPECT_EQ(r.status, c.status);
    // Only the start is compared, as the rest of the message may carry details such as counts.
    EXPECT_TRUE(r.err.starts_with("krvfit: " + c.reason)) << r.err;
    // One newline means one line: a refusal gives a single reason and no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists("abx.fit.json"));
    EXPECT_FALSE(fs::exists("abx.fit.svg"));
    EXPECT_FALSE(fs::exists("eight.fit.json"));
    EXPECT_FALSE(fs::exists("E.0"));
  }
}

// Status 1 here does not mean that nothing was written, as it does for the refusals: the system
// and the plot are both there, and "converged" in the file tells the reader what they are worth.
TEST(krvfit_program, a_fit_that_does_not_converge_says_so_and_writes_its_best_point) {
  test::TempFolder folder;
  std::ofstream("abx.json") << kStart;
  write_synthetic_spectrum("abx.csv", 3);
  // The list of broadenings has to end in 0, so "0" alone is a single stage at the true linewidth.
  // One iteration from a start up to 1 Hz off is too few to converge.
  const ProgramRun r = run({"abx.json", "--spectrum", "abx.csv", "--region", "2.33:1.97", "--iterations", "1", "--broadening", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("krvfit: the fit did not converge")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  const SpinSystemFile fitted = read_spin_system(read_file("abx.fit.json"));
  EXPECT_FALSE(fitted.fit_result["converged"].get<bool>());
  EXPECT_EQ(fitted.fit_result["iterations"].get<int>(), 1);
  EXPECT_TRUE(fs::exists("abx.fit.svg"));
}

}  // namespace
}  // namespace krv::fitting
