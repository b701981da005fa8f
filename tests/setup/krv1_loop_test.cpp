// KRV1's command loop, menu, quitting and error trap, against the in-memory console.
#include <filesystem>

#include <gtest/gtest.h>

#include "failure.h"
#include "krv1.h"
#include "test_support.h"

namespace krv::setup {
namespace {

const std::string kPrompt = "\f\nCommand ('ME' for menu): ";

TEST(krv1_loop, menu_unknown_command_and_quit) {
  MemoryConsole console("me\n\nMX{aqt");
  Krv1 krv1(console, recording_transfer(), Handover{1, 1, "TEST"});
  run_krv1(krv1);
  EXPECT_EQ(krv1.pause_flag, 0);  // both flags are forced off at start-up
  EXPECT_EQ(krv1.auto_read_flag, 0);
  EXPECT_EQ(krv1.data_set_name, "TEST");
  EXPECT_EQ(console.screen(), "\f" + kPrompt + "ME\n" + test::transcript("krv1_menu.txt") + kPrompt + "MX\n" + kPrompt + "[A\n" + kPrompt +
                                  "QT\n\f\nEnd of run.  Returning control to system.\n");
  EXPECT_EQ(console.pending_input(), "");
}

TEST(krv1_loop, menu_waits_even_with_the_pause_flag_on) {
  MemoryConsole console("ME");
  Krv1 krv1(console, recording_transfer(), Handover{});
  krv1.pause_flag = 1;
  EXPECT_THROW(run_command(krv1, read_command(console)), EndOfInput);
}

TEST(krv1_loop, error_trap_returns_to_the_prompt) {
  test::TempFolder folder;
  std::filesystem::create_directory("printer.prn");  // the printer cannot be written: a printer fault
  MemoryConsole console("FF\nQT");
  Krv1 krv1(console, recording_transfer(), Handover{});
  testing::internal::CaptureStderr();
  run_krv1(krv1);
  std::string reason = testing::internal::GetCapturedStderr();
  EXPECT_EQ(console.screen(), "\f" + kPrompt + "FF\n\n\aError encountered!\n\nHit <Return> to continue.\n" + kPrompt +
                                  "QT\n\f\nEnd of run.  Returning control to system.\n");
  EXPECT_NE(reason.find("krv1: printer.prn: "), std::string::npos) << reason;
}

TEST(krv1_loop, form_feed_goes_to_the_printer_only) {
  test::TempFolder folder;
  MemoryConsole console;
  Krv1 krv1(console, recording_transfer(), Handover{});
  EXPECT_TRUE(run_command(krv1, "FF"));
  EXPECT_EQ(test::read_file("printer.prn"), "\f");
  EXPECT_EQ(console.screen(), "");
}

}  // namespace
}  // namespace krv::setup
