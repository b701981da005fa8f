// krvexport_test.cpp -- KRVEXPORT's pieces in this process: the command line, the frequency grid,
// the Lorentzian sum against its closed form and the direct sum, the CSV and JCAMP-DX texts of a
// known data set, and the damaged data sets it refuses
#include "krvexport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "info_file.h"
#include "line_file.h"
#include "number_form.h"
#include "parameter_file.h"
#include "test_support.h"

namespace krv::exporting {
namespace {

using krv::test::lines_of;
using krv::test::read_file;
using krv::test::TempFolder;
using krv::test::write_file;

/// The reason of the Failure the statement raises, prefixed "usage: " for a UsageFailure.
template <typename Statement>
std::string failure_text(Statement statement) {
  // Handlers are tried in order, so the one for UsageFailure stands first; behind a handler that
  // also matched it, the "usage: " prefix would be lost. Exceptions of other kinds pass through to
  // the test.
  try {
    statement();
  } catch (const UsageFailure& failure) {
    return std::string("usage: ") + failure.what();
  } catch (const Failure& failure) {
    return failure.what();
  }
  // No expected reason in the tables reads like this, so a statement that wrongly succeeds shows
  // up as a mismatch.
  return "no failure";
}

// The arguments come without the program's name: the first element is already an option or the
// data set. The views point at string literals in the tests, which outlive the call.
CommandLine parsed(std::vector<std::string_view> arguments) { return parse_command_line(arguments); }

/// The whole text as a double, as a spreadsheet or a script reads a field back.
double read_back(std::string_view text) {
  double value = 0;
  // from_chars ignores the locale and takes neither leading blanks nor a plus sign. Comparing the
  // end pointer also rejects trailing characters, which from_chars by itself would leave unread
  // without an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> fields;
  std::stringstream in(row);
  // Splits at each comma with no notion of quotes. An empty last field is dropped, so "a,b," gives
  // two fields; callers that index the result check its size first or rely on full rows.
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// ---- the command line -----------------------------------------------------------------------

TEST(command_line, options_in_both_forms_and_in_any_order) {
  // A bare data set shows the defaults. The two ends of the range stay empty rather than 0,
  // because 0 ppm is a valid shift and must be distinguishable from an option not given.
  const CommandLine plain = parsed({"AB"});
  EXPECT_EQ(plain.request, Asked::work);
  EXPECT_EQ(plain.options.data_set, "AB");
  EXPECT_EQ(plain.options.linewidth_hz, 0.5);
  EXPECT_EQ(plain.options.points, 65536);
  EXPECT_FALSE(plain.options.from_ppm);
  EXPECT_FALSE(plain.options.to_ppm);
  EXPECT_EQ(plain.options.nucleus, "1H");

  // Mixes "--name value" with "--name=value" and puts the data set between options. A negative
  // value is accepted as a value, not read as an option, and the caret of ^13C is dropped.
  const CommandLine all = parsed({"--linewidth", "1.5", "AB", "--points=4097", "--from", "4.5", "--to=-0.5",
                                  "--nucleus", "^13C"});
  EXPECT_EQ(all.options.data_set, "AB");
  EXPECT_EQ(all.options.linewidth_hz, 1.5);
  EXPECT_EQ(all.options.points, 4097);
  EXPECT_EQ(all.options.from_ppm, 4.5);
  EXPECT_EQ(all.options.to_ppm, -0.5);
  EXPECT_EQ(all.options.nucleus, "13C");

  EXPECT_EQ(parsed({"--points", "10", "--points", "20", "AB"}).options.points, 20);  // the last one counts
  // After a bare -- an argument that starts with a dash is a data-set name.
  EXPECT_EQ(parsed({"--", "-AB"}).options.data_set, "-AB");
  EXPECT_EQ(parsed({"ODCB.0"}).options.data_set, "ODCB");  // the parameter file names its data set
  EXPECT_EQ(parsed({"AB"}).options.min_intensity, 1e-6);
  EXPECT_FALSE(parsed({"AB"}).options.peaks);
  // A threshold of 0 is allowed, although a linewidth of 0 is refused below.
  const CommandLine weak = parsed({"--min-intensity", "0", "--peaks", "AB"});
  EXPECT_EQ(weak.options.min_intensity, 0);
  EXPECT_TRUE(weak.options.peaks);
  EXPECT_EQ(parsed({"--min-intensity=1e-3", "AB"}).options.min_intensity, 1e-3);
  EXPECT_EQ(parsed({"--help"}).request, Asked::help);
  // --help and --version take effect where they stand: what follows is not looked at.
  EXPECT_EQ(parsed({"AB", "--version", "--bogus"}).request, Asked::version);
}

TEST(command_line, refused_naming_the_option_or_the_argument) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string reason;
  };
  // Both ends of --points are tried just outside the range, 1 and 4194305. 1e-320 is greater than
  // 0 but lies below the smallest normal double, about 2.2e-308, and is refused as well. Control
  // characters are shown as \x0D or ? so that the message stays on one line. An empty argument has
  // its own reason, different from no argument at all.
  const Case cases[] = {
      {{}, "no data set named (usage: krvexport [options] DATASET)"},
      {{"--points", "100"}, "no data set named (usage: krvexport [options] DATASET)"},
      {{"AB", "CD"}, "CD: a second data set; name one at a time"},
      {{""}, "an empty data-set name"},
      {{"A\rB"}, "A\\x0DB: the data-set name holds a control character"},
      {{"--width", "1", "AB"}, "--width: unknown option (see krvexport --help)"},
      {{"-p", "AB"}, "-p: unknown option (see krvexport --help)"},
      {{"--help=yes"}, "--help=yes: --help takes no value"},
      {{"AB", "--points"}, "--points: the value is missing"},
      {{"--points", "1", "AB"}, "--points 1: not a whole number of points from 2 to 4194304"},
      {{"--points=4194305", "AB"}, "--points 4194305: not a whole number of points from 2 to 4194304"},
      {{"--points", "12.5", "AB"}, "--points 12.5: not a whole number of points from 2 to 4194304"},
      {{"--points", "", "AB"}, "--points : not a whole number of points from 2 to 4194304"},
      {{"--linewidth", "0", "AB"}, "--linewidth 0: not a linewidth in Hz above 0"},
      {{"--linewidth", "-1", "AB"}, "--linewidth -1: not a linewidth in Hz above 0"},
      {{"--linewidth", "inf", "AB"}, "--linewidth inf: not a linewidth in Hz above 0"},
      {{"--linewidth", "1e-320", "AB"}, "--linewidth 1e-320: not a linewidth in Hz above 0"},
      {{"--linewidth", "0.5\n", "AB"}, "--linewidth 0.5?: not a linewidth in Hz above 0"},
      {{"--from", "high", "AB"}, "--from high: not a shift in ppm"},
      {{"--to", "1 ppm", "AB"}, "--to 1 ppm: not a shift in ppm"},
      {{"--nucleus", "H1", "AB"}, "--nucleus H1: not a nucleus such as 1H or 13C"},
      {{"--nucleus", "1h", "AB"}, "--nucleus 1h: not a nucleus such as 1H or 13C"},
      {{"--nucleus", "1000H", "AB"}, "--nucleus 1000H: not a nucleus such as 1H or 13C"},
      {{"--nucleus", "13CO", "AB"}, "--nucleus 13CO: not a nucleus such as 1H or 13C"},
      {{"--min-intensity", "-1e-9", "AB"}, "--min-intensity -1e-9: not a fraction of the strongest line, 0 or above"},
      {{"--min-intensity", "nan", "AB"}, "--min-intensity nan: not a fraction of the strongest line, 0 or above"},
      {{"--peaks=yes", "AB"}, "--peaks=yes: --peaks takes no value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_text([&] { parsed(c.arguments); }), "usage: " + c.reason) << c.reason;
  }
}

// ---- the frequency grid ---------------------------------------------------------------------

CalculatedDataSet three_lines() {
  // At 400 MHz the outermost lines, 610 and 400 Hz, are 1.525 and 1 ppm. The grid tests derive
  // their expected ends from these two.
  CalculatedDataSet data_set;
  data_set.spectrometer_mhz = 400;
  data_set.lines = {{2, 1, 610, 1}, {3, 1, 420, 1}, {4, 2, 400, 1}};
  return data_set;
}

TEST(frequency_grid, the_lines_with_their_margin_or_the_chosen_shifts_with_both_ends_exact) {
  ExportOptions options;
  options.linewidth_hz = 1.5;
  options.points = 1001;
  // The margin is 20 linewidths on each side: 20 * 1.5 = 30 Hz, which gives 640 down to 370 Hz.
  const FrequencyGrid lines = spectrum_grid(three_lines(), options);
  EXPECT_EQ(lines.first_hz, 610 + 30);
  EXPECT_EQ(lines.last_hz, 400 - 30);
  EXPECT_EQ(lines.points, 1001);
  // The ends are compared exactly, the middle only to a few rounding steps: 640 - 500 * 0.27 =
  // 505.
  EXPECT_EQ(lines.at(0), 640);
  EXPECT_EQ(lines.at(1000), 370);
  EXPECT_DOUBLE_EQ(lines.at(500), 505);
  // The step is a positive distance although the frequencies fall: 270 Hz over 1000 intervals.
  EXPECT_DOUBLE_EQ(lines.step_hz(), 0.27);
  for (int j = 1; j < lines.points; ++j) ASSERT_LT(lines.at(j), lines.at(j - 1)) << j;

  // Chosen shifts replace the ends outright, without a margin: 1.25 * 400 = 500 Hz and -0.5 * 400
  // = -200 Hz.
  options.from_ppm = 1.25;
  options.to_ppm = -0.5;
  const FrequencyGrid chosen = spectrum_grid(three_lines(), options);
  EXPECT_EQ(chosen.first_hz, 500);
  EXPECT_EQ(chosen.last_hz, -200);
  // Each end falls back by itself: with --to gone the low end is again 370 Hz, while --from stays
  // set.
  options.to_ppm.reset();
  EXPECT_EQ(spectrum_grid(three_lines(), options).last_hz, 370);
}

TEST(frequency_grid, a_range_without_falling_points_is_refused) {
  struct Case {
    // An empty value stands for an option that was not given; that end then comes from the lines
    // and their margin.
    std::optional<double> from_ppm, to_ppm;
    int points;
    std::string reason;
  };
  // The default linewidth of 0.5 Hz gives a margin of 10 Hz, so the lines' own ends are 390 and
  // 620 Hz, that is 0.975 and 1.55 ppm. 1e306 ppm times 400 exceeds the largest double, about
  // 1.8e308. In the last case the ends are some 4e-13 Hz apart, where doubles near 400 are about
  // 5.7e-14 apart: room for about nine different values, not 65536.
  const Case cases[] = {
      {1, 2, 100, "--from 1 --to 2: --from must be above --to (the spectrum runs from high to low ppm)"},
      {1, 1, 100, "--from 1 --to 1: --from must be above --to (the spectrum runs from high to low ppm)"},
      {0.5, {}, 100, "--from 0.5: not above the spectrum's low end, 0.975 ppm"},
      {{}, 2, 100, "--to 2: not below the spectrum's high end, 1.55 ppm"},
      {1e306, {}, 100, "--from 1e+306: beyond every frequency"},
      // Too few digits between the ends for the points to fall one after the other.
      {1 + 1e-15, 1, 65536,
       "the range from " + shortest_text((1 + 1e-15) * 400 / 400) + " ppm to 1 ppm is too narrow for 65536 points"},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so that an end set by one case cannot carry over into the next.
    ExportOptions options;
    options.from_ppm = c.from_ppm;
    options.to_ppm = c.to_ppm;
    options.points = c.points;
    EXPECT_EQ(failure_text([&] { spectrum_grid(three_lines(), options); }), "usage: " + c.reason);
  }
}

// ---- the Lorentzian sum ---------------------------------------------------------------------

/// Every line at every point, one after the other: the sum by its definition.
std::vector<double> direct_sum(const std::vector<SpectrumLine>& lines, double linewidth_hz, const FrequencyGrid& grid) {
  std::vector<double> y(static_cast<std::size_t>(grid.points));
  for (int j = 0; j < grid.points; ++j) {
    for (const SpectrumLine& line : lines) {
      // The distance in half linewidths, so u = 1 gives half the height. The intensity is the
      // height of the peak, not its area, and does not depend on the linewidth.
      const double u = 2 * (grid.at(j) - line.frequency_hz) / linewidth_hz;
      y[static_cast<std::size_t>(j)] += line.intensity / (1 + u * u);
    }
  }
  return y;
}

TEST(lorentzian, one_line_peaks_at_its_frequency_and_falls_to_half_at_half_a_linewidth) {
  for (const double width : {0.5, 1.5, 8.0}) {
    SCOPED_TRACE(width);
    // 0.0625 Hz between the points: the frequency and both half-height points lie on the grid.
    const FrequencyGrid grid{164, 36, 2049};
    const std::vector<SpectrumLine> line{{2, 1, 100, 2.5}};
    const std::vector<double> y = lorentzian_sum(line, width, grid);
    // Turns a frequency into its index: 100 Hz gives 64 / 0.0625 = 1024, the place where the
    // maximum is expected. Rounding guards against a quotient that falls just short of a whole
    // number.
    const auto at = [&](double hz) { return y[static_cast<std::size_t>(std::lround((164 - hz) / 0.0625))]; };
    EXPECT_EQ(std::max_element(y.begin(), y.end()) - y.begin(), 1024);
    EXPECT_NEAR(at(100), 2.5, 1e-13);
    EXPECT_NEAR(at(100 + width / 2), 1.25, 1e-13);
    EXPECT_NEAR(at(100 - width / 2), 1.25, 1e-13);
    EXPECT_NEAR(at(100 + width), 0.5, 1e-13);  // 1 / (1 + 2^2)
  }
}

TEST(lorentzian, every_tail_reaches_every_point) {
  // A line at the high end of a grid 2000 linewidths long: at the low end it has 1/16000001 of
  // its height. Every point must hold the line's own value there, far below 1e-6 of its height.
  const double width = 0.5;
  // At the low end u = 2 * 1000 / 0.5 = 4000, whose square plus one is the 16000001 used below.
  const FrequencyGrid grid{1000, 0, 65536};
  const std::vector<SpectrumLine> line{{2, 1, 1000, 3}};
  const std::vector<double> y = lorentzian_sum(line, width, grid);
  for (int j = 0; j < grid.points; ++j) {
    const double u = 2 * (grid.at(j) - 1000) / width;
    const double exact = 3 / (1 + u * u);
    // The tolerance is relative to the value at this very point. One relative to the peak would be
    // too lenient: the far tail is only about 1.9e-7, and a sum that cut it off could pass.
    ASSERT_NEAR(y[static_cast<std::size_t>(j)], exact, 1e-9 * exact) << "point " << j;
  }
  EXPECT_NEAR(y.back(), 3 / 16000001.0, 1e-20);
}

TEST(lorentzian, agrees_with_the_direct_sum_of_many_lines) {
  // 3003 lines in seven multiplets, some beyond the grid's ends, narrow to very broad lines.
  std::mt19937 random(12);
  std::uniform_real_distribution<double> offset(-40, 40), height(0, 1);
  std::vector<SpectrumLine> lines;
  // Each centre gets 3003 / 7 = 429 lines within 40 Hz. The first group lies wholly below the
  // grid's 0 Hz and the last wholly above its 2500 Hz, so only their tails count; the groups at
  // 420 and 440 Hz, and at 1200 and 1210 Hz, overlap.
  const double centres[] = {-300, 150, 420, 440, 1200, 1210, 2600};
  for (int k = 0; k < 3003; ++k) lines.push_back({2, 1, centres[k % 7] + offset(random), height(random)});
  const FrequencyGrid grid{2500, 0, 10007};
  // The points are about 0.25 Hz apart, so the widths run from far narrower than one step to more
  // than a thousand steps.
  for (const double width : {0.01, 0.5, 5.0, 300.0}) {
    SCOPED_TRACE(width);
    const std::vector<double> fast = lorentzian_sum(lines, width, grid);
    const std::vector<double> direct = direct_sum(lines, width, grid);
    // The error is measured against the highest point of the spectrum, not point by point.
    const double largest = *std::max_element(direct.begin(), direct.end());
    double worst = 0;
    for (std::size_t j = 0; j < direct.size(); ++j) worst = std::max(worst, std::fabs(fast[j] - direct[j]));
    // Measured: below 2e-14 of the maximum; a missing Chebyshev term shows as 1e-12 or more.
    EXPECT_LE(worst, 1e-13 * largest);
  }
}

// ---- a known data set -----------------------------------------------------------------------

/// Writes the data set AB through the file-format modules: two spins at 400.13 MHz, sub-blocks of
/// 1, 2 and 1 functions, and a line file with the four given entries (code, Hz, intensity).
void write_known_data_set(const std::string& line_file_text, double spectrometer_mhz = 400.13) {
  // Spins and functions are counted from 1, so element 0 of the shifts and row and column 0 of the
  // basis are fillers. The block sizes, by contrast, start at element 0.
  ParameterSet parameters;
  parameters.spin_count = 2;
  parameters.spectrometer_mhz = spectrometer_mhz;
  parameters.shift_ppm = {0, 0.25, 0.24};
  parameters.shift_hz = {0, 0.25 * spectrometer_mhz, 0.24 * spectrometer_mhz};
  // The coupling is entered in both orders of the two spins, so the table stays symmetric.
  parameters.coupling_hz[1][2] = parameters.coupling_hz[2][1] = 7;
  // The functions stand in falling order of their total: 1, then 0 twice, then -1. This has to
  // match the block sizes 1, 2, 1 and the block_fz values below.
  const double basis[5][3] = {{}, {0, .5, .5}, {0, .5, -.5}, {0, -.5, .5}, {0, -.5, -.5}};
  for (int f = 1; f <= 4; ++f) {
    for (int s = 1; s <= 2; ++s) parameters.basis[f][s] = basis[f][s];
  }
  parameters.block_size = {1, 2, 1};
  write_parameter_file("AB.0", parameters);
  InfoFile info;
  info.spin_count = 2;
  info.function_count = 4;
  info.block_size = {1, 2, 1};
  info.block_fz = {1, 0, -1};
  write_info_file("AB.inf", info);
  // The line file is written as plain text instead of through a module, so a test can supply
  // digits, order or damage of its own. Blocks of 1, 2 and 1 functions give 1 * 2 + 2 * 1 = 4
  // transitions between neighbours, hence four entries.
  write_file("AB.lin", line_file_text);
}

/// Four transitions in the line file's order: digits beyond single precision, two lines of equal
/// frequency (entries 2 and 4), a negative frequency and a tiny intensity.
const std::string kKnownLines =
    " 2.001 \r\n 103.3000000000001 \r\n .1 \r\n"
    " 3.001 \r\n 96.7 \r\n 1.9 \r\n"
    " 4.002 \r\n-.1 \r\n .3333333333333333 \r\n"
    " 4.003 \r\n 96.7 \r\n 1D-30 \r\n";

TEST(csv, one_row_per_transition_in_falling_frequency_with_values_that_read_back) {
  TempFolder folder;
  write_known_data_set(kKnownLines);
  ExportOptions options;
  options.data_set = "AB";
  options.min_intensity = 0;  // the line of 1e-30 too
  std::ostringstream out;
  export_data_set(options, out);
  EXPECT_EQ(out.str(), "AB.jdx\nAB.csv\n");

  const std::vector<std::string> rows = lines_of("AB.csv");  // every line ended by CR LF
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "line,upper,lower,frequency_hz,shift_ppm,intensity");
  struct Row {
    const char* line;
    const char* upper;
    const char* lower;
    double frequency_hz;  // as the line file's text reads
    double intensity;
  };
  const Row expected[] = {
      {"1", "2", "1", 103.3000000000001, 0.1},
      {"2", "3", "1", 96.7, 1.9},
      {"3", "4", "3", 96.7, 1e-30},  // equal frequencies keep the line file's order
      {"4", "4", "2", -0.1, 0.3333333333333333},
  };
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(rows[r + 1]);
    const std::vector<std::string> fields = fields_of(rows[r + 1]);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], expected[r].line);
    EXPECT_EQ(fields[1], expected[r].upper);
    EXPECT_EQ(fields[2], expected[r].lower);
    // Exact equality is intended: the shortest digits that identify a double read back as that
    // same double. The same holds for the quotient in ppm on the next line.
    EXPECT_EQ(read_back(fields[3]), expected[r].frequency_hz);
    EXPECT_EQ(read_back(fields[4]), expected[r].frequency_hz / 400.13);
    EXPECT_EQ(read_back(fields[5]), expected[r].intensity);
  }
  // The shortest digits: no trailing noise of a wider or narrower precision.
  EXPECT_EQ(rows[1], "1,2,1,103.3000000000001," + shortest_text(103.3000000000001 / 400.13) + ",0.1");
  // The line file's exponent letter D, as in 1D-30, becomes an e that other readers accept.
  EXPECT_EQ(fields_of(rows[3])[5], "1e-30");
}

TEST(jcamp, labels_and_data_lines_of_a_known_data_set) {
  TempFolder folder;
  write_known_data_set(kKnownLines);
  ExportOptions options;
  options.data_set = "AB";
  // A linewidth of 2 Hz makes the margin 40 Hz, and 4001 points make 4000 intervals.
  options.points = 4001;
  options.linewidth_hz = 2;
  std::ostringstream out;
  export_data_set(options, out);

  const std::vector<std::string> lines = lines_of("AB.jdx");
  // The labels that can be written out in advance, in file order. The shift reference gives the
  // shift of point 1, the high end of the range: 143.3 Hz / 400.13 MHz is about 0.358 ppm.
  const std::vector<std::string> labels = {
      "##TITLE=AB: calculated spectrum, linewidth 2 Hz",
      "##JCAMP-DX=5.01",
      "##DATA TYPE=NMR SPECTRUM",
      "##DATA CLASS=XYDATA",
      "##ORIGIN=KORIVEN krvexport 1.0",
      "##OWNER=PUBLIC DOMAIN",
      "##.OBSERVE FREQUENCY=400.13",
      "##.OBSERVE NUCLEUS=^1H",
      "##.SHIFT REFERENCE=INTERNAL, TMS, 1, " + shortest_text((103.3000000000001 + 40) / 400.13),
      "##$LINEWIDTH HZ=2",
      "##XUNITS=HZ",
      "##YUNITS=ARBITRARY UNITS",
      "##XFACTOR=1e-08",
  };
  ASSERT_GT(lines.size(), 20u);
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(lines[i], labels[i]);
  // The range: 103.3000000000001 + 40 Hz down to -0.1 - 40 Hz.
  const FrequencyGrid grid{103.3000000000001 + 40, -0.1 - 40, 4001};
  EXPECT_EQ(lines[14], "##FIRSTX=" + shortest_text(grid.first_hz));
  EXPECT_EQ(lines[15], "##LASTX=-40.1");
  // Negative, because the abscissa falls from the first point to the last: about -183.4 / 4000 =
  // -0.04585 Hz.
  EXPECT_EQ(lines[16], "##DELTAX=" + shortest_text((grid.last_hz - grid.first_hz) / 4000));
  EXPECT_EQ(lines[19], "##NPOINTS=4001");
  EXPECT_EQ(lines[21], "##XYDATA=(X++(Y..Y))");
  EXPECT_EQ(lines.back(), "##END=");
  ASSERT_TRUE(lines[13].starts_with("##YFACTOR="));
  ASSERT_TRUE(lines[17].starts_with("##MAXY="));
  ASSERT_TRUE(lines[18].starts_with("##MINY="));
  ASSERT_TRUE(lines[20].starts_with("##FIRSTY="));
  // Skips the ten characters of "##YFACTOR=", whose presence was asserted above.
  const double y_factor = read_back(std::string_view(lines[13]).substr(10));

  // Each data line: at most 80 characters, the abscissa of its first point in units of 1e-8 Hz,
  // then integer ordinates that are the Lorentzian sum in YFACTOR units.
  std::vector<SpectrumLine> spectrum_lines = {{2, 1, 103.3000000000001, 0.1}, {3, 1, 96.7, 1.9},
                                              {4, 3, 96.7, 1e-30}, {4, 2, -0.1, 0.3333333333333333}};
  // The line of 1e-30 is part of this sum although the default threshold drops it from the export.
  // It is far too small to change a double of the sizes met here, so both sums agree.
  const std::vector<double> y = lorentzian_sum(spectrum_lines, 2, grid);
  const double largest = *std::max_element(y.begin(), y.end());
  // Runs on across the data lines. Each line's abscissa is checked against the point reached so
  // far, so a lost or repeated ordinate shows at the start of the next line.
  int point = 0;
  // Data begin after the XYDATA label at index 21 and stop before the closing ##END=.
  for (std::size_t i = 22; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_LE(line.size(), 80u) << line;
    std::stringstream in(line);
    long long x = 0;
    in >> x;
    EXPECT_NEAR(static_cast<double>(x) * 1e-8, grid.at(point), 1e-8) << line;
    for (long long ordinate = 0; in >> ordinate; ++point) {
      // Stops before y is indexed past its end when the file holds too many ordinates.
      ASSERT_LT(point, 4001);
      EXPECT_NEAR(static_cast<double>(ordinate) * y_factor, y[static_cast<std::size_t>(point)], 1e-9 * largest);
    }
    // Extraction stops at the end of the line as well as at text that is no integer; only the
    // first leaves the end-of-file state expected here.
    EXPECT_TRUE(in.eof()) << line;
  }
  EXPECT_EQ(point, 4001);
  // FIRSTY, MAXY and MINY as the file holds them: their integers times YFACTOR.
  const auto held = [&](double value) { return shortest_text(std::round(value / y_factor) * y_factor); };
  EXPECT_EQ(lines[20], "##FIRSTY=" + held(y[0]));
  EXPECT_EQ(lines[17], "##MAXY=" + held(largest));
  EXPECT_EQ(lines[18], "##MINY=" + held(*std::min_element(y.begin(), y.end())));
}

TEST(jcamp, the_peak_table_holds_the_kept_lines_in_falling_frequency) {
  TempFolder folder;
  write_known_data_set(kKnownLines);
  ExportOptions options;
  options.data_set = "AB";
  // The threshold keeps its default of 1e-6, here 1.9e-6 in absolute terms, which the line of
  // 1e-30 does not reach.
  options.peaks = true;
  std::ostringstream out;
  export_data_set(options, out);
  EXPECT_EQ(out.str(), "AB.jdx\nAB.csv\nAB.peaks.jdx\n");
  const std::vector<std::string> lines = lines_of("AB.peaks.jdx");
  const std::vector<std::string> expected = {
      "##TITLE=AB: calculated lines",
      "##JCAMP-DX=5.01",
      "##DATA TYPE=NMR PEAK TABLE",
      "##DATA CLASS=PEAK TABLE",
      "##ORIGIN=KORIVEN krvexport 1.0",
      "##OWNER=PUBLIC DOMAIN",
      "##.OBSERVE FREQUENCY=400.13",
      "##.OBSERVE NUCLEUS=^1H",
      "##XUNITS=HZ",
      "##YUNITS=ARBITRARY UNITS",
      "##MAXY=1.9",
      "##MINY=0.1",
      "##NPOINTS=3",  // the line of 1e-30 is left out
      "##PEAK TABLE=(XY..XY)",
      "103.3000000000001, 0.1",
      "96.7, 1.9",
      "-0.1, 0.3333333333333333",
      "##END=",
  };
  EXPECT_EQ(lines, expected);
}

TEST(export, weak_lines_are_left_out_of_the_rows_and_the_range) {
  // 1e-30 is below 1e-6 of the strongest line (1.9) and, with --min-intensity 0.1, so is 0.1.
  struct Case {
    // A fraction of the strongest intensity, not an absolute one.
    double min_intensity;
    std::vector<std::string> frequencies;  // the CSV rows' frequency_hz
    double lowest_kept_hz;
  };
  // The strongest line is 1.9, so 0.1 cuts at 0.19 and drops the line of 0.1, while 0.2 cuts at
  // 0.38 and drops that of 0.333 too. Only 96.7 Hz is then left, and the range shrinks to 106.7
  // down to 86.7 Hz.
  const Case cases[] = {
      {0, {"103.3000000000001", "96.7", "96.7", "-0.1"}, -0.1},
      {kDefaultMinIntensity, {"103.3000000000001", "96.7", "-0.1"}, -0.1},
      {0.1, {"96.7", "-0.1"}, -0.1},
      {0.2, {"96.7"}, 96.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_intensity);
    TempFolder folder;
    write_known_data_set(kKnownLines);
    ExportOptions options;
    options.data_set = "AB";
    options.min_intensity = c.min_intensity;
    std::ostringstream out;
    export_data_set(options, out);
    std::vector<std::string> frequencies;
    const std::vector<std::string> rows = lines_of("AB.csv");
    // Row 0 is the header and the rows fall in frequency, so the first entry collected is the
    // highest kept line.
    for (std::size_t r = 1; r < rows.size(); ++r) frequencies.push_back(fields_of(rows[r])[3]);
    EXPECT_EQ(frequencies, c.frequencies);
    const std::vector<std::string> jdx = lines_of("AB.jdx");
    // The 10 Hz are the margin of 20 default linewidths of 0.5 Hz.
    EXPECT_EQ(jdx[14], "##FIRSTX=" + shortest_text(read_back(c.frequencies.front()) + 10));
    EXPECT_EQ(jdx[15], "##LASTX=" + shortest_text(c.lowest_kept_hz - 10));
  }
}

TEST(export, points_too_far_apart_for_the_linewidth_are_warned_of) {
  TempFolder folder;
  write_known_data_set(kKnownLines);
  ExportOptions options;
  options.data_set = "AB";
  options.linewidth_hz = 3;
  // The range is 103.3 + 60 down to -0.1 - 60 Hz: 223.4 Hz; a third of 3 Hz is 1 Hz.
  for (const int points : {224, 225}) {
    SCOPED_TRACE(points);
    options.points = points;
    std::ostringstream out, err;
    export_data_set(options, out, err);
    // One interval fewer than points: 223.4 / 223 = 1.0018 Hz for 224 points, just over the limit,
    // and 223.4 / 224 = 0.9973 Hz for 225, just under it.
    const double step = (103.3000000000001 + 60 - (-0.1 - 60)) / (points - 1);
    EXPECT_EQ(err.str(), step > 1 ? "krvexport: warning: the points lie " + shortest_text(step) +
                                        " Hz apart, more than a third of the linewidth 3 Hz; the peaks come out too "
                                        "low (more --points or a narrower range)\n"
                                  : "");
    EXPECT_EQ(out.str(), "AB.jdx\nAB.csv\n");  // written all the same
  }
}

// ---- damaged data sets ----------------------------------------------------------------------

TEST(export, a_missing_or_damaged_data_set_is_refused_and_earlier_exports_are_kept) {
  struct Case {
    const char* what;
    // Run after a complete data set has been written, so that the one change it makes is the sole
    // cause of the refusal.
    std::function<void()> damage;
    std::string reason;
  };
  // Consistent in itself, with 1 + 3 + 3 + 1 = 8 functions, so only the disagreement with the two
  // spins of AB.0 can be reported.
  const std::string three_spin_info = " 3 \r\n 8 \r\n 1 \r\n 3 \r\n 3 \r\n 1 \r\n 1.5 \r\n .5 \r\n-.5 \r\n-1.5 \r\n";
  // The first 40 characters hold the whole first entry, 36 characters, and " 3.0" of the second,
  // so the file ends where a frequency is due. The bad transition codes are put in front of the
  // known entries and are therefore reported as entry 1. The last case writes the whole data set
  // again with 0 MHz, by which no shift in ppm could be calculated.
  const Case cases[] = {
      {"no line file", [] { std::filesystem::remove("AB.lin"); }, "AB.lin: No such file or directory"},
      {"no parameter file", [] { std::filesystem::remove("AB.0"); }, "AB.0: No such file or directory"},
      {"no info file", [] { std::filesystem::remove("AB.inf"); }, "AB.inf: No such file or directory"},
      {"a short line file", [] { write_file("AB.lin", kKnownLines.substr(0, 40)); },
       "AB.lin: end of file before a value"},
      {"a value that is no number", [] { write_file("AB.lin", " 2.001 \r\n x \r\n"); }, "AB.lin: not a number: x"},
      {"an info file of three spins", [&] { write_file("AB.inf", three_spin_info); }, "AB.inf: 3 spins, but AB.0 has 2"},
      {"a code beyond the states", [] { write_file("AB.lin", " 5.001 \r\n 1 \r\n 1 \r\n" + kKnownLines); },
       "AB.lin: entry 1: transition code 5.001 joins no two of the 4 states"},
      {"a code with its states reversed", [] { write_file("AB.lin", " 1.002 \r\n 1 \r\n 1 \r\n" + kKnownLines); },
       "AB.lin: entry 1: transition code 1.002 joins no two of the 4 states"},
      {"no spectrometer frequency", [] { write_known_data_set(kKnownLines, 0); },
       "AB.0: spectrometer frequency 0 MHz; it must be above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_known_data_set(kKnownLines);
    write_file("AB.jdx", "an earlier spectrum");
    write_file("AB.csv", "an earlier line list");
    c.damage();
    ExportOptions options;
    options.data_set = "AB";
    std::ostringstream out;
    EXPECT_EQ(failure_text([&] { export_data_set(options, out); }), c.reason);
    // No file may be announced when nothing was exported.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(read_file("AB.jdx"), "an earlier spectrum");
    EXPECT_EQ(read_file("AB.csv"), "an earlier line list");
  }
}

TEST(line_file, read_in_double_precision_keeps_every_digit) {
  TempFolder folder;
  write_file("AB.lin", " 2.001 \r\n 103.3000000000001 \r\n 1D+300 \r\n");
  // The template argument selects the precision and the second argument the number of entries to
  // read. In single precision the frequency would keep only about seven digits, and 1D+300 lies
  // far beyond the largest float, about 3.4e38.
  const LineTable table = read_line_file<double>("AB.lin", 1);
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].code, 2.001);
  EXPECT_EQ(table.entries[0].frequency, 103.3000000000001);
  EXPECT_EQ(table.intensity_sum, 1e300);
  // The single-precision reader of the other programs refuses what its target cannot hold.
  EXPECT_EQ(failure_text([] { read_line_file("AB.lin", 1); }), "AB.lin: overflow: 1D+300");
}

}  // namespace
}  // namespace krv::exporting
