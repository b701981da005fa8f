// krv2_test.cpp -- KRV2's program flow on a data set in a temporary folder, and its error trap
#include "krv2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "data_file.h"
#include "eigen.h"
#include "handover.h"
#include "test_support.h"

namespace krv::diagonalise {
namespace {

namespace fs = std::filesystem;
using test::lines_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

// Three spins at 100 MHz, shifts 1, 2 and 4 ppm, J12 = 7, J13 = 2, J23 = 10 Hz, as KRV1 stores
// them: the info file (NS, 2^NS, C(0..3), F(0..3)) and one file per sub-block (size, diagonal,
// upper triangle row by row).
const std::string kInfo = " 3 \r\n 8 \r\n 1 \r\n 3 \r\n 3 \r\n 1 \r\n 1.5 \r\n .5 \r\n-.5 \r\n-1.5 \r\n";
const std::string kSubBlock[] = {
    "",
    " 1 \r\n 354.75 \r\n",
    " 3 \r\n 250.25 \r\n 146.25 \r\n-51.25 \r\n 3.5 \r\n 1 \r\n 5 \r\n",
    " 3 \r\n-249.75 \r\n-153.75 \r\n 48.75 \r\n 3.5 \r\n 1 \r\n 5 \r\n",
    " 1 \r\n-345.25 \r\n",
};

void write_three_spin_data_set() {
  write_file("TEST.inf", kInfo);
  for (int k = 1; k <= 4; ++k) write_file("TEST." + std::to_string(k), kSubBlock[k]);
}

using Outcome = test::HandoverOutcome;

/// Runs KRV2 with the console input `input` until it hands over.
Outcome run_to_hand_over(const Handover& values, const std::string& input) {
  return test::run_until_handover(
      input, [&](Console& console, const Transfer& transfer) { run_krv2(console, values, transfer); });
}

/// What the solver makes of the Hamiltonian content of sub-block k: the stored result must be
/// exactly this, and the screen shows the solver's lines in the middle of KRV2's own.
struct Solved {
  int m = 0;
  eigen::BlockVector d{};
  eigen::BlockMatrix z{};
  std::string screen;
};

Solved solve_sub_block(const std::string& content) {
  write_file("hamiltonian.tmp", content);
  DataReader in("hamiltonian.tmp");
  Solved solved;
  solved.m = in.read_integer();
  eigen::BlockMatrix a{};
  for (int i = 1; i <= solved.m; ++i) a[i][i] = in.read_number();
  for (int i = 1; i < solved.m; ++i) {
    for (int j = i + 1; j <= solved.m; ++j) a[i][j] = a[j][i] = in.read_number();
  }
  fs::remove("hamiltonian.tmp");
  MemoryConsole console;
  eigen::solve(solved.m, a, solved.d, solved.z, eigen::golden_fraction(), console);
  solved.screen = console.screen();
  return solved;
}

/// The result content: M, the eigenvalues, then eigenvector after eigenvector.
void expect_result_content(const std::string& file, const Solved& solved) {
  ASSERT_EQ(lines_of(file).size(), static_cast<std::size_t>(1 + solved.m + solved.m * solved.m)) << file;
  DataReader in(file);
  EXPECT_EQ(in.read_integer(), solved.m) << file;
  for (int i = 1; i <= solved.m; ++i) EXPECT_NEAR(in.read_number(), solved.d[i], 1e-12) << file << ", E(" << i << ")";
  for (int j = 1; j <= solved.m; ++j) {
    for (int i = 1; i <= solved.m; ++i) {
      EXPECT_NEAR(in.read_number(), solved.z[i][j], 1e-14) << file << ", vector " << j << " component " << i;
    }
  }
  EXPECT_TRUE(in.at_end()) << file;
}

const std::string kPauseScreen = "\nHit <Return> to continue.\n\n";  // the typed Return echoed, one more line

class krv2_three_spins : public testing::TestWithParam<std::int16_t> {};

TEST_P(krv2_three_spins, rewrites_the_inner_sub_blocks_and_hands_over_to_krv3) {
  const std::int16_t pause_flag = GetParam();
  TempFolder folder;
  write_three_spin_data_set();
  const Solved block2 = solve_sub_block(kSubBlock[2]);
  const Solved block3 = solve_sub_block(kSubBlock[3]);

  const Outcome r = run_to_hand_over(Handover{pause_flag, 1, "TEST"}, pause_flag == 1 ? "" : "\n\n");

  EXPECT_EQ(r.handed_over_to, "krv3");
  EXPECT_EQ(r.pending_input, "");
  EXPECT_EQ(r.err, "");
  expect_result_content("TEST.2", block2);
  expect_result_content("TEST.3", block3);
  EXPECT_EQ(read_file("TEST.1"), kSubBlock[1]);
  EXPECT_EQ(read_file("TEST.4"), kSubBlock[4]);
  EXPECT_EQ(read_file("TEST.inf"), kInfo);
  EXPECT_EQ(read_file("scratch.nmr"), (pause_flag == 1 ? " 1 \r\n" : " 0 \r\n") + std::string(" 1 \r\nTEST\r\n"));

  const std::string pause = pause_flag == 1 ? "" : kPauseScreen;
  EXPECT_EQ(r.screen,
            "\f\nNow ready to diagonalize the sub-blocks of the Hamiltonian and to get the\n"
            " eigenvalues and eigenvectors.\n\n" +
                pause +
                "\f\nNow reading in matrix coefficients to set up reading of sub-blocks.\n\n"
                "\f\nProcessing sub-block for Fz = .5 \n" +
                block2.screen +
                "\nStoring eigenvalues and eigenvectors for sub-block.\n\n"
                "\f\nProcessing sub-block for Fz =-.5 \n" +
                block3.screen +
                "\nStoring eigenvalues and eigenvectors for sub-block.\n\n"
                "\nStorage of eigenvalues and eigenvectors completed.\n\n" +
                pause);
}

INSTANTIATE_TEST_SUITE_P(pause_flag, krv2_three_spins, testing::Values(std::int16_t{0}, std::int16_t{1}));

TEST(krv2, one_spin_has_nothing_to_diagonalise) {
  TempFolder folder;
  write_file("ONE.inf", " 1 \r\n 2 \r\n 1 \r\n 1 \r\n .5 \r\n-.5 \r\n");
  const Outcome r = run_to_hand_over(Handover{1, 0, "ONE"}, "");
  EXPECT_EQ(r.handed_over_to, "krv3");
  EXPECT_EQ(r.screen.find("Processing sub-block"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Storage of eigenvalues and eigenvectors completed."), std::string::npos);
  EXPECT_FALSE(fs::exists("ONE.2"));
}

TEST(krv2, all_zero_sub_block_gives_unit_vectors) {
  // Two spins with equal zero shifts and no coupling.
  TempFolder folder;
  write_file("ZERO.inf", " 2 \r\n 4 \r\n 1 \r\n 2 \r\n 1 \r\n 1 \r\n 0 \r\n-1 \r\n");
  write_file("ZERO.2", " 2 \r\n 0 \r\n 0 \r\n 0 \r\n");
  const Outcome r = run_to_hand_over(Handover{1, 0, "ZERO"}, "");
  EXPECT_EQ(r.handed_over_to, "krv3");
  EXPECT_EQ(lines_of("ZERO.2"), (std::vector<std::string>{" 2 ", " 0 ", " 0 ", " 1 ", " 0 ", " 0 ", " 1 "}));
}

const std::string kTrapScreen =
    "\n\aError encountered!  Cannot continue.  Will return to main I/O routine.\n"
    "Be sure that required files exist.\n";

class krv2_trap_pause : public testing::TestWithParam<std::int16_t> {};

TEST_P(krv2_trap_pause, missing_sub_block_file_stops_there_and_returns_to_krv1) {
  const std::int16_t pause_flag = GetParam();
  TempFolder folder;
  write_three_spin_data_set();
  fs::remove("TEST.3");
  const Solved block2 = solve_sub_block(kSubBlock[2]);

  const Outcome r = run_to_hand_over(Handover{pause_flag, 0, "TEST"}, pause_flag == 1 ? "" : "\n\n");

  EXPECT_EQ(r.handed_over_to, "krv1");
  EXPECT_EQ(r.pending_input, "");
  expect_result_content("TEST.2", block2);  // done before the failure, and kept
  EXPECT_FALSE(fs::exists("TEST.3"));
  EXPECT_FALSE(fs::exists("scratch.nmr")) << "the trap hands over without writing the hand-over file";
  const std::string tail =
      "\f\nProcessing sub-block for Fz =-.5 \n" + kTrapScreen + (pause_flag == 1 ? "" : kPauseScreen);
  ASSERT_GE(r.screen.size(), tail.size());
  EXPECT_EQ(r.screen.substr(r.screen.size() - tail.size()), tail);
  EXPECT_EQ(r.err.rfind("krv2: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("TEST.3"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(pause_flag, krv2_trap_pause, testing::Values(std::int16_t{0}, std::int16_t{1}));

TEST(krv2_trap, refuses_what_it_cannot_read) {
  std::string huge_elements = " 3 \r\n";  // squares beyond the double range
  for (int i = 0; i < 6; ++i) huge_elements += " 1D+200 \r\n";
  struct Case {
    std::string name;
    std::string file;
    std::string content;
    std::string reason;  // a part of the reason on standard error
  };
  const Case cases[] = {
      {"no info file", "TEST.inf", "", "TEST.inf"},
      {"spin count 0", "TEST.inf", " 0 \r\n 1 \r\n 1 \r\n 0 \r\n", "TEST.inf: spin count 0 outside 1..7"},
      {"spin count 8", "TEST.inf", " 8 \r\n 256 \r\n", "TEST.inf: spin count 8 outside 1..7"},
      {"sub-block of 1 function", "TEST.2", " 1 \r\n 5 \r\n", "TEST.2: sub-block size 1 outside 2..35"},
      {"sub-block of 36 functions", "TEST.2", " 36 \r\n", "TEST.2: sub-block size 36 outside 2..35"},
      {"sub-block file ends early", "TEST.2", " 3 \r\n 250.25 \r\n 146.25 \r\n-51.25 \r\n 3.5 \r\n", "TEST.2"},
      {"overflow in the solver", "TEST.2", huge_elements, "reduction to tridiagonal form"},
      // A second XC without HA: the file holds 3 eigenvalues and 9 components, where a
      // Hamiltonian of 3 functions has 3 elements above the diagonal.
      {"sub-block already diagonalised", "TEST.2",
       " 3 \r\n 251 \r\n 147 \r\n-52 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n",
       "TEST.2: holds eigenvalues and eigenvectors, not a Hamiltonian; write the Hamiltonian again with HA"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    write_three_spin_data_set();
    if (c.content.empty()) {
      fs::remove(c.file);
    } else {
      write_file(c.file, c.content);
    }
    const Outcome r = run_to_hand_over(Handover{1, 0, "TEST"}, "");
    EXPECT_EQ(r.handed_over_to, "krv1") << c.name;
    EXPECT_FALSE(fs::exists("scratch.nmr")) << c.name;
    EXPECT_EQ(read_file("TEST.3"), kSubBlock[3]) << c.name << ": the run stops before sub-block 3";
    if (!c.content.empty()) {
      EXPECT_EQ(read_file(c.file), c.content) << c.name << ": not rewritten";
    }
    ASSERT_GE(r.screen.size(), kTrapScreen.size()) << c.name;
    EXPECT_EQ(r.screen.substr(r.screen.size() - kTrapScreen.size()), kTrapScreen) << c.name;
    EXPECT_EQ(r.err.rfind("krv2: ", 0), 0u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
  }
}

}  // namespace
}  // namespace krv::diagonalise
