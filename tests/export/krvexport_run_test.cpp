// krvexport_run_test.cpp -- the built krvexport as a process, on a data set calculated by the
// suite's own programs: the files it names, its exit status, and its one line on standard error
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "calculated_systems.h"
#include "krvexport.h"
#include "test_support.h"

namespace krv::exporting {
namespace {

using krv::test::lines_of;
using krv::test::read_file;
using krv::test::run_suite;
using krv::test::TempFolder;
using krv::test::write_file;

TEST(krvexport_run, exports_a_calculated_ab_system_and_names_the_files) {
  TempFolder folder;
  // The data set is calculated into the current folder, the temporary one, where krvexport then
  // looks for AB.
  test::calculate(test::ab_system());
  const krv::test::ProcessResult run = run_suite("krvexport", "", {"AB"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "AB.jdx\nAB.csv\n");
  EXPECT_EQ(run.err, "");

  // The AB quartet in falling frequency: 20 Hz between the shifts, J = 7 Hz, D = sqrt(20^2 + 7^2);
  // the lines lie at 410 +- (D +- J) / 2 Hz, the inner ones of intensity (1 + J/D) / 2, the outer
  // ones (1 - J/D) / 2.
  const double d = std::sqrt(20.0 * 20.0 + 7.0 * 7.0);
  struct Line {
    int upper, lower;
    double hz, intensity;
  };
  // With D = 21.19 the four lines lie at about 424.09, 417.09, 402.91 and 395.91 Hz, around the
  // middle of 400 and 420 Hz. The outer intensities are about 0.335 and the inner ones 0.665. The
  // rows are compared by position, so this order is part of the test.
  const Line quartet[] = {
      {3, 1, 410 + (d + 7) / 2, (1 - 7 / d) / 2},
      {4, 2, 410 + (d - 7) / 2, (1 + 7 / d) / 2},
      {2, 1, 410 - (d - 7) / 2, (1 + 7 / d) / 2},
      {4, 3, 410 - (d + 7) / 2, (1 - 7 / d) / 2},
  };
  const std::vector<std::string> rows = lines_of("AB.csv");
  // One header and four transitions; the loop below indexes rows 1 to 4, so a wrong count has to
  // stop the test here.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "line,upper,lower,frequency_hz,shift_ppm,intensity");
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(rows[r + 1]);
    std::istringstream in(rows[r + 1]);
    int line = 0, upper = 0, lower = 0;
    double hz = 0, ppm = 0, intensity = 0;
    char c1, c2, c3, c4, c5;
    in >> line >> c1 >> upper >> c2 >> lower >> c3 >> hz >> c4 >> ppm >> c5 >> intensity;
    ASSERT_TRUE(in && c1 == ',' && c2 == ',' && c3 == ',' && c4 == ',' && c5 == ',');
    EXPECT_EQ(line, static_cast<int>(r + 1));
    EXPECT_EQ(upper, quartet[r].upper);
    EXPECT_EQ(lower, quartet[r].lower);
    EXPECT_NEAR(hz, quartet[r].hz, 1e-9);
    // An error of 1e-9 Hz is 2.5e-12 ppm at 400 MHz, so this bound is in keeping with the one on
    // the frequency.
    EXPECT_NEAR(ppm, quartet[r].hz / 400, 1e-11);
    EXPECT_NEAR(intensity, quartet[r].intensity, 1e-9);
  }
  EXPECT_EQ(lines_of("AB.jdx").back(), "##END=");
}

TEST(krvexport_run, a_failure_is_one_line_and_its_exit_status_and_earlier_exports_are_kept) {
  TempFolder folder;
  test::calculate(test::ab_system());
  // Recognisable contents stand in for earlier exports. All the failing runs share this folder, so
  // the check at the end covers every one of them.
  write_file("AB.jdx", "an earlier spectrum");
  write_file("AB.csv", "an earlier line list");
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
  };
  // Status 2 goes with a command line that is refused, status 1 with a data set that cannot be
  // read. The option --lw shows that a shortened name is not taken for --linewidth.
  const Case cases[] = {
      {{}, 2, "krvexport: no data set named (usage: krvexport [options] DATASET)\n"},
      {{"AB", "--points", "1"}, 2, "krvexport: --points 1: not a whole number of points from 2 to 4194304\n"},
      {{"--lw", "1", "AB"}, 2, "krvexport: --lw: unknown option (see krvexport --help)\n"},
      {{"--from", "0", "--to", "1", "AB"}, 2,
       "krvexport: --from 0 --to 1: --from must be above --to (the spectrum runs from high to low ppm)\n"},
      {{"NONE"}, 1, "krvexport: NONE.0: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const krv::test::ProcessResult run = run_suite("krvexport", "", c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // AB.0 and AB.inf stay in place, so the run gets past the missing-data-set case above and fails
  // on the line file alone.
  std::filesystem::remove("AB.lin");
  const krv::test::ProcessResult damaged = run_suite("krvexport", "", {"AB"});
  EXPECT_EQ(damaged.exit_status, 1);
  EXPECT_EQ(damaged.err, "krvexport: AB.lin: No such file or directory\n");
  EXPECT_EQ(read_file("AB.jdx"), "an earlier spectrum");
  EXPECT_EQ(read_file("AB.csv"), "an earlier line list");
}

TEST(krvexport_run, help_and_version) {
  TempFolder folder;
  const krv::test::ProcessResult help = run_suite("krvexport", "", {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // The text printed by the built program is compared with usage_text() linked into this test, so
  // the two must come from the same sources.
  EXPECT_EQ(help.out, usage_text());
  EXPECT_TRUE(help.out.starts_with("Usage: krvexport [options] DATASET\n"));
  const krv::test::ProcessResult version = run_suite("krvexport", "", {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "krvexport (KORIVEN) 1.0\n");
  // Neither run may leave a file behind, and run_suite must not put files of its own into the
  // folder either.
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
}  // namespace krv::exporting
