// KRV1's command loop, menu, quitting and error trap, against the in-memory console.
#include <filesystem>

#include <gtest/gtest.h>

#include "failure.h"
#include "krv1.h"
#include "krv1_session.h"
#include "test_support.h"

namespace krv::setup {
namespace {

TEST(krv1_loop, menu_unknown_command_and_quit) {
  // Commands are read as pairs of keys and shown in upper case. After the menu come MX, then "{a",
  // then "qt". The brace appears as [ because upper-casing takes 32 off its code too: 123 - 32 =
  // 91.
  MemoryConsole console("me\n\nMX{aqt");
  // Both flags arrive as 1, so finding 0 after the run proves that start-up reset them, while the
  // data-set name is kept.
  Krv1 krv1(console, recording_transfer(), Handover{1, 1, "TEST"});
  run_krv1(krv1);
  EXPECT_EQ(krv1.pause_flag, 0);  // both flags are forced off at start-up
  EXPECT_EQ(krv1.auto_read_flag, 0);
  EXPECT_EQ(krv1.data_set_name, "TEST");
  // The unknown pairs MX and [A bring no message, only the next prompt.
  EXPECT_EQ(console.screen(), "\f" + kKrv1Prompt + "ME\n" + test::transcript("krv1_menu.txt") + kKrv1Prompt + "MX\n" +
                                  kKrv1Prompt + "[A\n" + kKrv1Prompt + "QT\n" + kKrv1End);
  EXPECT_EQ(console.pending_input(), "");
}

TEST(krv1_loop, menu_waits_even_with_the_pause_flag_on) {
  Session session("ME", kPausesSuppressed);
  // The script ends after the two command keys, so EndOfInput can only come from the menu asking
  // for a key to go on.
  EXPECT_THROW(run_command(session.program, read_command(session.console)), EndOfInput);
}

TEST(krv1_loop, error_trap_returns_to_the_prompt) {
  TempFolder folder;
  std::filesystem::create_directory("printer.prn");  // the printer cannot be written: a printer fault
  // The Return answers the error trap's pause. QT must then still be read as a command, which
  // shows that the loop survived the fault.
  Session session("FF\nQT", kPausesWait);
  const std::string err = test::stderr_of([&] { run_krv1(session.program); });
  const std::string start_up = test::expect_error_trap(session.console.screen(), err,
                                                       {.trap = test::kKrv1Trap,
                                                        .reason = "printer.prn: Is a directory",
                                                        .pause_waits = true,
                                                        .before = kKrv1Prompt + "FF\n",
                                                        .after = kKrv1Prompt + "QT\n" + kKrv1End});
  EXPECT_EQ(start_up, "\f");  // the start-up screen, cleared
}

TEST(krv1_loop, form_feed_goes_to_the_printer_only) {
  TempFolder folder;
  Session session("", kPausesWait);
  // Run without the loop around it, so there is no prompt on the screen and even one character
  // there would be the command's own.
  EXPECT_TRUE(run_command(session.program, "FF"));
  EXPECT_EQ(read_file("printer.prn"), "\f");
  EXPECT_EQ(session.console.screen(), "");
}

}  // namespace
}  // namespace krv::setup
