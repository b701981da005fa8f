// krvexport_run_test.cpp -- the built krvexport as a process, on a data set calculated by the
// suite's own programs: the files it names, its exit status, and its one line on standard error
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calculated_systems.h"
#include "krvexport.h"
#include "program_run.h"
#include "test_support.h"

namespace krv::exporting {
namespace {

using krv::test::lines_of;
using krv::test::read_file;
using krv::test::TempFolder;
using krv::test::write_file;
using test::run_with_arguments;

TEST(krvexport_run, exports_a_calculated_ab_system_and_names_the_files) {
  TempFolder folder;
  test::calculate(test::ab_system());
  const krv::test::ProcessResult run = run_with_arguments("krvexport", {"AB"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "AB.jdx\nAB.csv\n");
  EXPECT_EQ(run.err, "");

  // Four lines of an AB quartet in falling frequency, their intensities adding up to two spins.
  const std::vector<std::string> rows = lines_of("AB.csv");
  ASSERT_EQ(rows.size(), 5u);
  double previous = 1e300, total = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::vector<double> values;
    std::size_t start = 0;
    for (std::size_t comma; (comma = rows[r].find(',', start)) != std::string::npos; start = comma + 1) {
      values.push_back(std::stod(rows[r].substr(start, comma - start)));
    }
    values.push_back(std::stod(rows[r].substr(start)));
    ASSERT_EQ(values.size(), 6u) << rows[r];
    EXPECT_LE(values[3], previous);
    EXPECT_GT(values[1], values[2]);
    previous = values[3];
    total += values[5];
  }
  EXPECT_NEAR(total, 2, 1e-9);
  EXPECT_EQ(lines_of("AB.jdx").back(), "##END=");
}

TEST(krvexport_run, a_failure_is_one_line_and_its_exit_status_and_earlier_exports_are_kept) {
  TempFolder folder;
  test::calculate(test::ab_system());
  write_file("AB.jdx", "an earlier spectrum");
  write_file("AB.csv", "an earlier line list");
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
  };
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
    const krv::test::ProcessResult run = run_with_arguments("krvexport", c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  std::filesystem::remove("AB.lin");
  const krv::test::ProcessResult damaged = run_with_arguments("krvexport", {"AB"});
  EXPECT_EQ(damaged.exit_status, 1);
  EXPECT_EQ(damaged.err, "krvexport: AB.lin: No such file or directory\n");
  EXPECT_EQ(read_file("AB.jdx"), "an earlier spectrum");
  EXPECT_EQ(read_file("AB.csv"), "an earlier line list");
}

TEST(krvexport_run, help_and_version) {
  TempFolder folder;
  const krv::test::ProcessResult help = run_with_arguments("krvexport", {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out, usage_text());
  EXPECT_TRUE(help.out.starts_with("Usage: krvexport [options] DATASET\n"));
  const krv::test::ProcessResult version = run_with_arguments("krvexport", {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "krvexport (KORIVEN) 1.0\n");
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
}  // namespace krv::exporting
