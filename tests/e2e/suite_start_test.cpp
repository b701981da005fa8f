// The built launcher and KRV1 driven through the pipe backend, in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace krv::test {
namespace {

// Counts newline characters, so a last line without one is left out: "a\nb" gives 1. An expected
// count of 1 therefore also requires the message to end its line.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The README's scripting example: banner, both menu pages, then QT.
TEST(suite_start, launcher_then_krv1_menu_unknown_command_and_quit) {
  TempFolder folder;
  // The old values 1, 1 and OLD differ from the 0, 0 and null expected after the run, so a
  // launcher that left the file alone would be noticed.
  write_file("scratch.nmr", " 1 \r\n 1 \r\nOLD\r\n");
  ProcessResult run = run_suite("koriven", "\n\nME\n\nMXqt");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 0 \r\nnull\r\n");

  const std::string banner =
      "\f\nProgram KORIVEN\n\n\nHit <Return> to continue.\n\n"
      "\f\nTo get the menu, execute the 'ME' command.\n\nHit <Return> to continue.\n\n";
  // The unknown MX yields only its echo and a fresh prompt, and the lower-case qt typed in the
  // input is echoed as QT.
  EXPECT_EQ(run.out, banner + "\f" + kKrv1Prompt + "ME\n" + transcript("krv1_menu.txt") + kKrv1Prompt + "MX\n" +
                         kKrv1Prompt + "QT\n" + kKrv1End);
}

TEST(suite_start, end_of_input_ends_at_once_with_status_2) {
  struct Case {
    const char* program;
    const char* input;
  };
  // The input runs out at the second and at the first pause of the launcher, halfway through a
  // two-letter command, and inside the menu.
  for (const Case& c : {Case{"koriven", "\n"}, Case{"koriven", ""}, Case{"krv1", "M"}, Case{"krv1", "ME\n"}}) {
    TempFolder folder;
    // krv1 needs this file to start; without it the run would end for the reason tested in the
    // next test, not at end of input.
    write_file("scratch.nmr", " 0 \r\n 0 \r\nnull\r\n");
    ProcessResult run = run_suite(c.program, c.input);
    EXPECT_EQ(run.exit_status, 2) << c.program << " with input " << c.input;
    EXPECT_EQ(count_lines(run.err), 1) << run.err;
    EXPECT_LT(run.seconds, 0.5) << c.program;
  }
}

TEST(suite_start, working_program_without_hand_over_file_says_how_to_start) {
  TempFolder folder;
  ProcessResult run = run_suite("krv1", "QT");
  EXPECT_NE(run.exit_status, 0);
  EXPECT_TRUE(contains(run.err, "scratch.nmr")) << run.err;
  EXPECT_TRUE(contains(run.err, "koriven")) << run.err;
  EXPECT_EQ(count_lines(run.err), 1) << run.err;
}

TEST(suite_start, a_folder_that_cannot_be_written_is_named_with_the_way_out) {
  if (!can_run_as_ordinary_user()) GTEST_SKIP() << "cannot run the programs as an ordinary user";
  TempFolder folder;
  // A group of -1 leaves the group as it is; only the owner changes.
  ASSERT_EQ(::chown(".", ordinary_user_id(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(".", 0555), 0);
  ProcessResult run = run_suite_with("koriven", "\n\nQT", RunOptions{.as_ordinary_user = true});
  ::chmod(".", 0755);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.err, "koriven: scratch.nmr: Permission denied; start koriven in a folder you can write to\n");
}

TEST(suite_start, a_program_in_the_data_folder_is_never_started) {
  TempFolder folder;
  // A krv1 planted in the data folder must not run: the launcher looks beside its own executable.
  write_file("krv1", "#!/bin/sh\necho planted\n");
  // Without the execute permission the planted script could not start from anywhere, and the test
  // would prove nothing.
  std::filesystem::permissions("krv1", std::filesystem::perms::owner_all);
  ProcessResult run = run_suite("koriven", "\n\nQT");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(contains(run.out, "planted"));
  // The closing text shows that a real krv1 ran as far as QT; the missing "planted" alone would
  // also hold if nothing had been started.
  EXPECT_TRUE(contains(run.out, "End of run.  Returning control to system."));
}

}  // namespace
}  // namespace krv::test
