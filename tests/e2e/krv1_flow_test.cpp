// krv1_flow_test.cpp -- auto-entry of a two-spin system from the launcher through to XC, with the
// built programs driven through the pipe backend
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace krv::test {
namespace {

const std::string kSecondQuestion = "\nAre you absolutely sure? ";

void expect_two_spin_hamiltonian() {
  EXPECT_EQ(read_file("TEST.1"), " 1 \r\n 151.75 \r\n");
  EXPECT_EQ(read_file("TEST.3"), " 1 \r\n-148.25 \r\n");
  EXPECT_EQ(read_file("TEST.inf"), " 2 \r\n 4 \r\n 1 \r\n 2 \r\n 1 \r\n 1 \r\n 0 \r\n-1 \r\n");
}

TEST(krv1_flow, auto_entry_declined_at_the_second_question_stays_with_every_value) {
  TempFolder folder;
  // After XC is declined, a second save under another name must write the same parameters.
  ProcessResult run = run_suite("koriven", kAbAutoEntry + "N" + "XS" "KEPT\n" "\n" "QT");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find(kSecondQuestion + "N\n" + kKrv1Prompt + "XS\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("QT\n" + kKrv1End)) << run.out;

  EXPECT_EQ(read_file("TEST.0"),
            " 2 \r\n 100 \r\n 1 \r\n 100 \r\n 2 \r\n 200 \r\n 7 \r\n"
            " .5 \r\n .5 \r\n .5 \r\n-.5 \r\n-.5 \r\n .5 \r\n-.5 \r\n-.5 \r\n"
            " 1 \r\n 2 \r\n 1 \r\n");
  EXPECT_EQ(read_file("KEPT.0"), read_file("TEST.0"));
  expect_two_spin_hamiltonian();
  EXPECT_EQ(read_file("TEST.2"), " 2 \r\n-51.75 \r\n 48.25 \r\n 3.5 \r\n");
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 0 \r\nnull\r\n");  // no hand-over happened
}

TEST(krv1_flow, auto_entry_confirmed_twice_hands_over_to_the_calculation) {
  TempFolder folder;
  ProcessResult run = run_suite("koriven", kAbAutoEntry + "Y");
  EXPECT_LT(run.exit_status, 128) << "ended by a signal";

  // The hand-over file carries the auto-read flag set by AR and the name given at XS; the
  // calculation programs write back exactly what they read.
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nTEST\r\n");
  expect_two_spin_hamiltonian();

  const auto answered = run.out.find(kSecondQuestion + "Y\n");
  ASSERT_NE(answered, std::string::npos) << run.out;
  const std::string after = run.out.substr(answered + kSecondQuestion.size() + 2);
  const bool trap_ran = after.starts_with(kKrv1Trap.screen(false));
  // KRV1's error trap runs only when the calculation program cannot be started.
  EXPECT_EQ(trap_ran, !std::filesystem::exists(bin_folder() / "krv2")) << after.substr(0, 200);
}

}  // namespace
}  // namespace krv::test
