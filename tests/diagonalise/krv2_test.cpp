// krv2_test.cpp -- KRV2's program flow on a data set in a temporary folder, and its error trap
#include "krv2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogue.h"
#include "memory_console.h"
#include "eigen.h"
#include "solver_screen.h"
#include "handover.h"
#include "info_file.h"
#include "reference_systems.h"
#include "sub_block_file.h"
#include "test_support.h"

namespace krv::diagonalise {
namespace {

namespace fs = std::filesystem;
using test::lines_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

using Outcome = test::HandoverOutcome;

/// Runs KRV2 with the console input `input` until it hands over.
Outcome run_to_hand_over(const Handover& values, const std::string& input) {
  // The lambda binds the hand-over values, while test::run_until_handover supplies the console and
  // the transfer through which KRV2 leaves.
  return test::run_until_handover(
      input, [&](Console& console, const Transfer& transfer) { run_krv2(console, values, transfer); });
}

/// What the solver makes of the Hamiltonian content of a sub-block file: the stored result must be
/// exactly this, and the screen shows the solver's lines in the middle of KRV2's own.
struct Solved {
  int m = 0;
  // Index 0 is unused: the eigenvalues are d[1] to d[m], and z is counted from 1 in the same way.
  eigen::BlockVector d{};
  // z[i][j] is component i of eigenvector j, so a vector is a column here, whereas SubBlockResult
  // holds it as the row vector[j].
  eigen::BlockMatrix z{};
  std::string screen;
};

// Call this before KRV2 runs on `file`: the run replaces the Hamiltonian with eigenvalues and
// eigenvectors, and the Hamiltonian can then no longer be read from it.
Solved solve_sub_block(const std::string& file) {
  Solved solved;
  eigen::BlockMatrix a{};
  solved.m = read_hamiltonian_block(file, a, 2);
  MemoryConsole console;
  // The solver reports through this adapter into a console of its own, so `screen` holds the
  // solver's lines and nothing of KRV2's.
  diagonalise::SolverScreen screen(console);
  eigen::solve(solved.m, a, solved.d, solved.z, eigen::golden_fraction(), &screen);
  solved.screen = console.screen();
  return solved;
}

/// The result content: M, the eigenvalues, then eigenvector after eigenvector.
void expect_result_content(const std::string& file, const Solved& solved) {
  // For three functions that is 1 + 3 + 9 = 13 lines. A failed ASSERT leaves only this helper,
  // before a file of the wrong length is read; the calling test goes on.
  ASSERT_EQ(lines_of(file).size(), static_cast<std::size_t>(1 + solved.m + solved.m * solved.m)) << file;
  const SubBlockResult result = read_result_block<double>(file, solved.m);
  for (int i = 1; i <= solved.m; ++i) EXPECT_NEAR(result.energy[i], solved.d[i], 1e-12) << file << ", E(" << i << ")";
  for (int j = 1; j <= solved.m; ++j) {
    for (int i = 1; i <= solved.m; ++i) {
      // The indices are swapped on purpose: the file is read vector by vector, while the solver
      // keeps each vector in a column.
      EXPECT_NEAR(result.vector[j][i], solved.z[i][j], 1e-14) << file << ", vector " << j << " component " << i;
    }
  }
}

/// The ABX system as HA leaves it: sub-blocks of 1, 3, 3 and 1 functions.
void write_abx_data_set() { test::write_hamiltonian_data_set("TEST", test::abx()); }

/// The bytes of the files a run must leave alone.
std::vector<std::string> contents(const std::vector<std::string>& files) {
  std::vector<std::string> bytes;
  for (const std::string& file : files) bytes.push_back(read_file(file));
  return bytes;
}

// The parameter is the pause flag: with 0 KRV2 waits for <Return> at its pauses, with 1 it runs
// through without input.
class krv2_abx : public testing::TestWithParam<std::int16_t> {};

TEST_P(krv2_abx, rewrites_the_inner_sub_blocks_and_hands_over_to_krv3) {
  const std::int16_t pause_flag = GetParam();
  TempFolder folder;
  write_abx_data_set();
  const std::vector<std::string> kept_files{"TEST.1", "TEST.4", "TEST.inf"};
  const std::vector<std::string> kept = contents(kept_files);
  // The expected results must be computed now, while TEST.2 and TEST.3 still hold Hamiltonians.
  const Solved block2 = solve_sub_block("TEST.2");
  const Solved block3 = solve_sub_block("TEST.3");

  // With flag 0 one <Return> answers the pause before the sub-blocks and one the pause after them.
  // The empty pending_input below shows that both were consumed.
  const Outcome r = run_to_hand_over(Handover{pause_flag, 1, "TEST"}, pause_flag == 1 ? "" : "\n\n");

  EXPECT_EQ(r.handed_over_to, "krv3");
  EXPECT_EQ(r.pending_input, "");
  EXPECT_EQ(r.err, "");
  expect_result_content("TEST.2", block2);
  expect_result_content("TEST.3", block3);
  EXPECT_EQ(contents(kept_files), kept) << "one-function sub-blocks and the info file stay as they are";
  // The lines are the pause flag, the auto-read flag and the data-set name, passed on just as they
  // came in the Handover.
  EXPECT_EQ(read_file("scratch.nmr"), (pause_flag == 1 ? " 1 \r\n" : " 0 \r\n") + std::string(" 1 \r\nTEST\r\n"));

  const std::string pause = pause_flag == 1 ? "" : test::kKrv2Trap.pause;  // KRV2's pause when it waits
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

INSTANTIATE_TEST_SUITE_P(pause_flag, krv2_abx, testing::Values(std::int16_t{0}, std::int16_t{1}));

// One spin gives only sub-blocks of one function. Only the info file is written, so a run that
// tried to open a sub-block file would end in the trap and hand over to krv1 instead of krv3.
TEST(krv2, one_spin_has_nothing_to_diagonalise) {
  TempFolder folder;
  write_info_file("ONE.inf", test::info_file_content(test::one_spin()));
  const Outcome r = run_to_hand_over(Handover{1, 0, "ONE"}, "");
  EXPECT_EQ(r.handed_over_to, "krv3");
  EXPECT_EQ(r.screen.find("Processing sub-block"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Storage of eigenvalues and eigenvectors completed."), std::string::npos);
  EXPECT_FALSE(fs::exists("ONE.2"));
}

TEST(krv2, all_zero_sub_block_gives_unit_vectors) {
  // Two spins with equal zero shifts and no coupling.
  TempFolder folder;
  test::write_hamiltonian_data_set("ZERO", test::uncoupled({0, 0}));
  // This checks the starting point: size 2, then the 2 * 3 / 2 = 3 elements of the symmetric
  // matrix, all zero.
  ASSERT_EQ(read_file("ZERO.2"), " 2 \r\n 0 \r\n 0 \r\n 0 \r\n");
  const Outcome r = run_to_hand_over(Handover{1, 0, "ZERO"}, "");
  EXPECT_EQ(r.handed_over_to, "krv3");
  // Size 2, eigenvalues 0 and 0, then the vectors (1, 0) and (0, 1). The text is compared exactly,
  // so a negative zero or a rounding residue would fail.
  EXPECT_EQ(lines_of("ZERO.2"), (std::vector<std::string>{" 2 ", " 0 ", " 0 ", " 1 ", " 0 ", " 0 ", " 1 "}));
}

/// A console on which another session's HA writes sub-block 2 anew while KRV2 solves it: as
/// KRV2 announces that it stores the sub-block.
class SecondSession : public MemoryConsole {
 public:
  // It also serves as the flag that the file has been replaced: while it is empty, the next
  // storing message triggers the write.
  std::string written;  // what the other session wrote

 protected:
  void put_text(std::string_view text) override {
    MemoryConsole::put_text(text);
    if (written.empty() && text.starts_with("Storing eigenvalues and eigenvectors")) {
      // A well-formed Hamiltonian of the same size as the one read, 3 functions and six elements,
      // so neither the size nor the number of lines gives the change away.
      written = " 3 \r\n 1 \r\n 2 \r\n 3 \r\n 0 \r\n 0 \r\n 0 \r\n";
      write_file("TEST.2.new", written);
      // The rename puts a complete file in place in one step, so KRV2 meets a different file under
      // the same name and not a half-written one.
      fs::rename("TEST.2.new", "TEST.2");
    }
  }
};

TEST(krv2_trap, a_sub_block_written_anew_while_it_is_solved_is_left_as_written) {
  TempFolder folder;
  write_abx_data_set();
  SecondSession console;
  std::string handed_over_to;
  // run_to_hand_over is not used because this test needs its own console. The transfer ends the
  // run by throwing HandedOver, which is caught inside the lambda so that stderr_of can return the
  // trap's message.
  const std::string err = test::stderr_of([&] {
    try {
      run_krv2(console, Handover{1, 0, "TEST"}, recording_transfer());
    } catch (const HandedOver& handed) {
      handed_over_to = handed.program;
    }
  });
  EXPECT_EQ(handed_over_to, "krv1");
  // This also proves that the replacement took place: had `written` stayed empty, it would not
  // match the file's content.
  EXPECT_EQ(read_file("TEST.2"), console.written);
  EXPECT_EQ(err, "krv2: TEST.2: changed by another program since it was read; not replaced\n");
}

class krv2_trap_pause : public testing::TestWithParam<std::int16_t> {};

TEST_P(krv2_trap_pause, missing_sub_block_file_stops_there_and_returns_to_krv1) {
  const std::int16_t pause_flag = GetParam();
  TempFolder folder;
  write_abx_data_set();
  const Solved block2 = solve_sub_block("TEST.2");
  // The file goes only after the data set is complete, so sub-block 2 is solved and stored before
  // the run fails on sub-block 3.
  fs::remove("TEST.3");

  // The two <Return>s answer the opening pause and the trap's own pause; the pause after the last
  // sub-block is not reached.
  const Outcome r = run_to_hand_over(Handover{pause_flag, 0, "TEST"}, pause_flag == 1 ? "" : "\n\n");

  EXPECT_EQ(r.handed_over_to, "krv1");
  EXPECT_EQ(r.pending_input, "");
  expect_result_content("TEST.2", block2);  // done before the failure, and kept
  EXPECT_FALSE(fs::exists("TEST.3"));
  EXPECT_FALSE(fs::exists("scratch.nmr")) << "the trap hands over without writing the hand-over file";
  test::expect_error_trap(r.screen, r.err,
                          {.trap = test::kKrv2Trap,
                           .reason = "TEST.3: No such file or directory",
                           .pause_waits = pause_flag == 0,
                           .before = "\f\nProcessing sub-block for Fz =-.5 \n"});
}

INSTANTIATE_TEST_SUITE_P(pause_flag, krv2_trap_pause, testing::Values(std::int16_t{0}, std::int16_t{1}));

TEST(krv2_trap, refuses_what_it_cannot_read) {
  using test::replace_line;
  // Each entry gives a label, the damage done to a fresh ABX data set and the reason the trap must
  // report. The size limit 35 is the largest sub-block of seven spins, 7! / (3! 4!) = 35.
  const test::Damage cases[] = {
      {"no info file", [] { fs::remove("TEST.inf"); }, "TEST.inf: No such file or directory"},
      {"spin count 0", [] { replace_line("TEST.inf", 0, " 0 "); }, "TEST.inf: spin count 0 outside 1..7"},
      {"spin count 8", [] { replace_line("TEST.inf", 0, " 8 "); }, "TEST.inf: spin count 8 outside 1..7"},
      {"sub-block of 1 function", [] { replace_line("TEST.2", 0, " 1 "); }, "TEST.2: sub-block size 1 outside 2..35"},
      {"sub-block of 36 functions", [] { replace_line("TEST.2", 0, " 36 "); },
       "TEST.2: sub-block size 36 outside 2..35"},
      {"sub-block file ends early", [] { test::cut_after_line("TEST.2", 5); },
       "TEST.2: end of file before a value"},
      {"overflow in the solver",
       [] {
         BlockMatrix huge{};  // squares beyond the double range
         // Squaring 1e200 gives 1e400, while a double ends near 1.8e308.
         for (int i = 1; i <= 3; ++i) huge[i].fill(1e200);
         write_hamiltonian_block("TEST.2", 3, huge);
       },
       "reduction to tridiagonal form: arithmetic overflow"},
      // A second XC without HA: the file holds 3 eigenvalues and 9 components, where a
      // Hamiltonian of 3 functions has 3 elements above the diagonal.
      {"sub-block already diagonalised",
       [] {
         // The leading 0 fills the unused index 0; the eigenvalues are 251, 147 and -52.
         BlockVector d{0, 251, 147, -52};
         BlockMatrix z{};
         for (int i = 1; i <= 3; ++i) z[i][i] = 1;
         write_result_block("TEST.2", 3, d, z);
       },
       "TEST.2: holds eigenvalues and eigenvectors, not a Hamiltonian; write the Hamiltonian again with HA"},
  };
  for (const test::Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps one case's damage, and any scratch.nmr, out of the next.
    TempFolder folder;
    write_abx_data_set();
    const std::string block3 = read_file("TEST.3");
    c.apply();
    // Read after the damage, unlike TEST.3, because the run must leave the damaged bytes
    // themselves untouched.
    const std::string block2 = fs::exists("TEST.2") ? read_file("TEST.2") : "";
    const Outcome r = run_to_hand_over(Handover{1, 0, "TEST"}, "");
    EXPECT_EQ(r.handed_over_to, "krv1");
    EXPECT_FALSE(fs::exists("scratch.nmr"));
    EXPECT_EQ(read_file("TEST.3"), block3) << "the run stops before sub-block 3";
    EXPECT_EQ(read_file("TEST.2"), block2) << "sub-block 2 is not rewritten";
    test::expect_error_trap(r.screen, r.err, {.trap = test::kKrv2Trap, .reason = c.reason});
  }
}

}  // namespace
}  // namespace krv::diagonalise
