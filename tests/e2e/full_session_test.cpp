// full_session_test.cpp -- one whole session of the suite from a script, through the pipe
// backend: the launcher, KRV1's AE for the ABX system with the auto-read flag, KRV2, KRV3, KRV4
// (L, S without storing, P), KRV5 (SP, LP, EP), KRV6 (TR on, EN, FZ, QM) and KRV1's QT -- the
// session that session_terminal_check.sh types in a real terminal. The transcript must show each
// program's texts in turn and the listing's page; the data set's files and pictures are checked
// against the tests' own solution of the spin system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "decoded_png.h"
#include "info_file.h"
#include "parameter_file.h"
#include "reference_systems.h"
#include "sub_block_file.h"
#include "test_support.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

// The launcher's two pauses; AE with its opening pause, AR "Y", three spins at 100 MHz, the shifts
// 1, 1.1 and 3.4 ppm, J(1,2) = 12, J(1,3) = 7 and J(2,3) = -3 Hz (the tests' ABX system), the
// generated basis with its display declined, XS as ABX, HA, XC confirmed twice.
const std::string kSetUp =
    "\n\n"
    "AE" "\n"
    "Y" "\n"
    "3\n" "\n"
    "100\n" "\n"
    "1\n" "1.1\n" "3.4\n" "\n"
    "12\n" "7\n" "-3\n" "\n"
    "Y" "\n" "N"
    "ABX\n" "\n"
    "Y" "\n"
    "YY";
// KRV2: before and after the sub-blocks; KRV3: the total of intensities, the list of files.
const std::string kCalculation = "\n\n" "\n\n";
// KRV4, loading by itself: the banner's pause and the one after the load. L without printed
// output: the pause before the page, the one after it, the one after the summary. S, its sorted
// lines not stored, and its pause. P.
const std::string kListing = "\n\n" "LN\n\n\n" "SN\n" "P";
// KRV5, loading by itself: the greeting's pause and the one after the load. SP and a key; LP with
// 1 Hz lines, its pause and a key; EP.
const std::string kPlotting = "\n\n" "SP" " " "LP" "1\n" "\n" " " "EP";
// KRV6, loading by itself: the start-up pause and the one after the load. TR switched on and its
// pause; EN and FZ, each with its pause and a key; QM. Then KRV1 quits.
const std::string kLevels = "\n\n" "TR" "Y" "\n" "EN" "\n" " " "FZ" "\n" " " "QM" "QT";

/// A text the transcript must show, after the one before it.
struct Milestone {
  const char* program;
  std::string text;
};

const std::vector<Milestone> kMilestones = {
    {"koriven", "\f\nProgram KORIVEN\n"},
    {"krv1", "Command ('ME' for menu): AE\n"},
    {"krv1", "Do you wish to have data and calculation files loaded automatically? Y\n"},
    {"krv1", "Enter DEL(3) = 3.4\n"},
    {"krv1", "Enter J(2,3) = -3\n"},
    {"krv1", "Data saved in file:  ABX.0\n"},
    {"krv1", "Sub-block for Fz = -1.5 \n"},
    {"krv1", "Are you absolutely sure? Y\n"},
    {"krv2", "Now ready to diagonalize the sub-blocks of the Hamiltonian and to get the\n eigenvalues and eigenvectors.\n"},
    {"krv2", "Processing sub-block for Fz = .5 \n"},
    {"krv2", "Processing sub-block for Fz =-.5 \n"},
    {"krv2", "Storage of eigenvalues and eigenvectors completed.\n"},
    {"krv3", "Calc:  Fz =-.5 to Fz = .5 ( 9 TRANSITIONS).\n"},
    {"krv3", " 15 transitions calculated and listed.\n"},
    {"krv3", "The following files are saved:\n\n    ABX.0\n    ABX.inf\n    ABX.lin\n    ABX.1\n    ABX.2\n"
             "    ABX.3\n    ABX.4\n"},
    {"krv4", "Display routine for frequencies and intensities.\n"},
    {"krv4", "\n    ABX.0\n    ABX.inf\n    ABX.lin\n\nReading from disk completed.\n"},
    {"krv4", "Command ('M' for menu):  L\n"},
    {"krv4", " 3 nuclei\n 8 spin functions\n 15 spectrum lines\n"},
    {"krv4", "\f\n Trans    Freq     Intensity      Line#\n-------   ----     ---------      -----\n"},
    {"krv4", "\nSum of intensities:  3.00000\n\n 14 lines have intensity > 0.00001\n"},
    {"krv4", "Command ('M' for menu):  S\n"},
    {"krv4", "\nSorting completed.\n"},
    {"krv4", "Put sorted lines on disk? N\n"},
    {"krv4", "Command ('M' for menu):  P\n"},
    {"krv5", "Routine for plotting spectra as either stick plots or as Lorentzians.\n"},
    {"krv5", "Reading in file ABX.inf\n\nGetting spectrometer frequency.\n\n 3 spins\n 15 transitions\n"},
    {"krv5", "Spectrum lines now loaded.\n"},
    {"krv5", "Enter command ('ME' for menu): SP\n\f\nNow producing stick plot. Please stand by.\n"},
    {"krv5", "\nResolution:  1.564945 Hz\n"},
    {"krv5", "Enter command ('ME' for menu): LP\n"},
    {"krv5", "Enter new linewidth (or hit <Return> to keep old): 1\n"},
    {"krv5", "Enter command ('ME' for menu): EP\n"},
    {"krv6", "Routine to generate energy level (and Fz-level) diagrams.\n"},
    {"krv6", "Reading in file ABX.4\nReading in file ABX.lin\n\nPreliminary reading finished.\n"},
    {"krv6", "Enter command ('ME' for menu):  TR\n"},
    {"krv6", "This option is currently OFF\n\nChange option? Y\n"},
    {"krv6", "Energy level plotting mode selected. \n"},
    {"krv6", "Fz-level plotting mode selected.\n"},
    {"krv6", "Enter command ('ME' for menu):  QM\n"},
    {"krv1", "Command ('ME' for menu): QT\n\f\nEnd of run.  Returning control to system.\n"},
};

/// One row of the listing's page as the screen shows it.
struct ListedLine {
  int upper = 0, lower = 0;
  double frequency = 0, intensity = 0;
  int number = 0;
};

/// The rows of the one page that starts at `heading`, up to the pause after it.
std::vector<ListedLine> listed_page(const std::string& out, std::size_t heading) {
  const std::size_t begin = out.find("-----\n", heading) + 6;
  const std::size_t end = out.find("\nHit <Return> to continue.", begin);
  std::vector<ListedLine> page;
  std::size_t at = begin;
  while (at < end) {
    const std::size_t line_end = out.find('\n', at);
    ListedLine row;
    const std::string text = out.substr(at, line_end - at);
    EXPECT_EQ(std::sscanf(text.c_str(), "%d>%d %lf %lf %d", &row.upper, &row.lower, &row.frequency, &row.intensity,
                          &row.number),
              5)
        << text;
    page.push_back(row);
    at = line_end + 1;
  }
  return page;
}

bool lit(const DecodedPng& picture, int x, int y) { return picture.colour(x, y) == kYellow; }

/// Whether some pixel of rows y0..y1 in column x is lit.
bool lit_in_column(const DecodedPng& picture, int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    if (lit(picture, x, y)) return true;
  }
  return false;
}

/// The topmost lit row inside the frame, 200 when there is none.
int top_of_drawing(const DecodedPng& picture) {
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 639; ++x) {
      if (lit(picture, x, y)) return y;
    }
  }
  return 200;
}

/// 640 by 200, yellow on black, the frame around the whole screen.
void expect_plot_screen(const DecodedPng& picture) {
  ASSERT_EQ(picture.width, 640u);
  ASSERT_EQ(picture.height, 200u);
  for (int x = 0; x < 640; x += 71) {
    EXPECT_TRUE(lit(picture, x, 0) && lit(picture, x, 199)) << x;
  }
  for (int y = 0; y < 200; y += 33) {
    EXPECT_TRUE(lit(picture, 0, y) && lit(picture, 639, y)) << y;
  }
  EXPECT_EQ(picture.colour(1, 1), kBlack);
}

/// The column of a frequency between 10 ppm (1000 Hz, column 0) and 0 ppm (column 639).
int column_of(double frequency) { return static_cast<int>(std::floor((frequency - 1000) * (639.0 / -1000))); }

void expect_stick_plot(const DecodedPng& picture, const std::vector<ReferenceLine>& lines) {
  expect_plot_screen(picture);
  // The tallest column reaches the vertical gain, 0.8 of the 172 rows above the baseline.
  EXPECT_EQ(top_of_drawing(picture), 34);
  std::set<int> columns;
  for (const ReferenceLine& line : lines) {
    if (line.frequency < 0 || line.intensity < 0.005) continue;
    const int x = column_of(line.frequency);
    columns.insert({x - 1, x, x + 1});
    EXPECT_TRUE(lit(picture, x - 1, 171) || lit(picture, x, 171) || lit(picture, x + 1, 171)) << line.frequency;
  }
  // Nothing between the multiplets, nor on the baseline away from the sticks.
  for (int x = 1; x < 639; ++x) {
    if (!columns.contains(x)) {
      EXPECT_FALSE(lit_in_column(picture, x, 1, 198)) << x;
    }
  }
}

void expect_lorentzian_plot(const DecodedPng& picture) {
  expect_plot_screen(picture);
  EXPECT_EQ(top_of_drawing(picture), 34);
  // One connected curve across the screen, on the baseline between the multiplets.
  for (int x = 1; x < 639; ++x) EXPECT_TRUE(lit_in_column(picture, x, 1, 198)) << x;
  for (int x = 100; x < 380; ++x) EXPECT_TRUE(lit(picture, x, 172)) << x;
}

int nearest(double value) { return static_cast<int>(std::lround(value)); }

/// The level bars of an ABX diagram, rows given: centred on the columns that spread the levels of
/// each sub-block (1, 3, 3 and 1 of them) across the screen, 2 x 53 columns long.
void expect_level_bars(const DecodedPng& picture, const std::vector<int>& rows) {
  const std::vector<int> columns = {320, 160, 320, 480, 160, 320, 480, 320};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("level " + std::to_string(k + 1));
    for (int x : {columns[k] - 53, columns[k], columns[k] + 53}) {
      EXPECT_TRUE(lit_in_column(picture, x, rows[k] - 1, rows[k] + 1)) << x;
    }
  }
}

void expect_energy_diagram(const DecodedPng& picture, const ReferenceSystem& abx) {
  expect_plot_screen(picture);
  std::vector<double> energies;
  for (int b = 1; b <= 4; ++b) {
    const Eigensystem solved = jacobi(hamiltonian_block(abx, b));
    for (int j = 1; j <= solved.size; ++j) energies.push_back(solved.values[j]);
  }
  const auto [lowest, highest] = std::minmax_element(energies.begin(), energies.end());
  const double s = 160 / (*lowest - *highest);
  const double c = 20 - *highest * s;
  std::vector<int> rows;
  for (double energy : energies) rows.push_back(nearest(energy * s + c));
  expect_level_bars(picture, rows);
  // The caption from text row 2, column 2: the cell of pixels 8..15 across and down.
  bool caption = false;
  for (int x = 8; x < 16; ++x) caption = caption || lit_in_column(picture, x, 8, 15);
  EXPECT_TRUE(caption);
}

void expect_fz_diagram(const DecodedPng& picture) {
  expect_plot_screen(picture);
  // Fz 1.5, .5, -.5 and -1.5 on rows 20, 73, 127 and 180; Fz 0 dotted on row 100.
  expect_level_bars(picture, {20, 73, 73, 73, 127, 127, 127, 180});
  EXPECT_FALSE(lit(picture, 320 + 53 + 3, 20));  // the bar ends
  EXPECT_TRUE(lit(picture, 8, 100));
  EXPECT_FALSE(lit(picture, 9, 100));
  // With TR on, the transitions join the bars' centres: 2>1 runs from (160, 73) to (320, 20).
  EXPECT_TRUE(lit_in_column(picture, 240, 45, 48));
}

TEST(full_session, from_the_launcher_through_the_seven_programs_and_back) {
  const ReferenceSystem abx = test::abx();
  TempFolder folder;
  const ProcessResult run = run_suite("koriven", kSetUp + kCalculation + kListing + kPlotting + kLevels);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& out = run.out;

  // Each program's texts, in the order of the session.
  std::size_t at = 0;
  for (const Milestone& milestone : kMilestones) {
    const std::size_t found = out.find(milestone.text, at);
    ASSERT_NE(found, std::string::npos) << milestone.program << ": " << milestone.text << "\nafter:\n" << out.substr(at);
    at = found + milestone.text.size();
  }
  EXPECT_EQ(at, out.size()) << out.substr(at);

  // The listing's one page: the 15 lines of the line file, in its order, rounded to the columns.
  const std::string heading = "\f\n Trans    Freq     Intensity      Line#\n";
  const std::size_t page_at = out.find(heading);
  ASSERT_NE(page_at, std::string::npos);
  EXPECT_EQ(out.find(heading, page_at + 1), std::string::npos) << "more than one page";
  const std::vector<ListedLine> page = listed_page(out, page_at);
  const std::vector<ReferenceLine> lines = reference_spectrum(abx);
  ASSERT_EQ(page.size(), lines.size());
  for (std::size_t i = 0; i < page.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(page[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(page[i].upper, lines[i].upper);
    EXPECT_EQ(page[i].lower, lines[i].lower);
    EXPECT_NEAR(page[i].frequency, lines[i].frequency, 0.005);
    EXPECT_NEAR(page[i].intensity, lines[i].intensity, 0.000005);
  }

  // The data set: the spin system as entered, its sub-blocks solved, the line file unsorted.
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"scratch.nmr", "ABX.0", "ABX.inf", "ABX.1", "ABX.2", "ABX.3", "ABX.4",
                                          "ABX.lin", "ABX.sp.png", "ABX.lp.png", "ABX.en.png", "ABX.fz.png"}));
  const ParameterSet parameters = read_parameter_file<double>("ABX.0");
  EXPECT_EQ(parameters.spin_count, 3);
  EXPECT_EQ(parameters.spectrometer_mhz, 100);
  for (int s = 1; s <= 3; ++s) EXPECT_NEAR(parameters.shift_ppm[s], abx.shift_ppm(s), 1e-12) << s;
  EXPECT_EQ(parameters.coupling_hz[1][2], 12);
  EXPECT_EQ(parameters.coupling_hz[1][3], 7);
  EXPECT_EQ(parameters.coupling_hz[2][3], -3);
  const InfoFile info = read_info_file<double>("ABX.inf");
  EXPECT_EQ(info.spin_count, 3);
  EXPECT_EQ(info.function_count, 8);
  for (int b = 1; b <= 4; ++b) {
    SCOPED_TRACE("sub-block " + std::to_string(b));
    const Eigensystem solved = jacobi(hamiltonian_block(abx, b));
    const SubBlockResult stored = read_result_block<double>("ABX." + std::to_string(b), solved.size);
    for (int j = 1; j <= solved.size; ++j) EXPECT_NEAR(stored.energy[j], solved.values[j], 1e-6) << j;
  }
  expect_reference_spectrum(read_line_entries("ABX.lin"), abx);
  // QM handed over the flags as KRV1's AR set them; KRV1's QT leaves the file.
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nABX\r\n");

  // The pictures of the four plots.
  {
    SCOPED_TRACE("ABX.sp.png");
    expect_stick_plot(decode_png("ABX.sp.png"), lines);
  }
  {
    SCOPED_TRACE("ABX.lp.png");
    expect_lorentzian_plot(decode_png("ABX.lp.png"));
  }
  {
    SCOPED_TRACE("ABX.en.png");
    expect_energy_diagram(decode_png("ABX.en.png"), abx);
  }
  {
    SCOPED_TRACE("ABX.fz.png");
    expect_fz_diagram(decode_png("ABX.fz.png"));
  }
}

}  // namespace
}  // namespace krv::test
