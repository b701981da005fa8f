// The hand-over file and the launcher.
#include <gtest/gtest.h>

#include "dialogue.h"
#include "memory_console.h"
#include "data_file.h"
#include "failure.h"
#include "handover.h"
#include "koriven.h"
#include "test_support.h"

namespace krv {
namespace {

TEST(handover, round_trip_and_exact_text) {
  test::TempFolder folder;
  write_handover(Handover{1, 0, "TEST"});
  // Each flag is written with a blank on either side and the name with none, every line ending in
  // CR LF. The read below has to strip those blanks again to get 1 and 0 back.
  EXPECT_EQ(test::read_file("scratch.nmr"), " 1 \r\n 0 \r\nTEST\r\n");
  Handover values = read_handover();
  EXPECT_EQ(values.pause_flag, 1);
  EXPECT_EQ(values.auto_read_flag, 0);
  EXPECT_EQ(values.data_set_name, "TEST");
}

TEST(handover, reads_lf_and_cr_line_ends_and_names_with_blanks) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  // The flags are 0 and 1 here, the reverse of the round trip above, so a reader that swapped the
  // two lines would fail one of the tests.
  const Case cases[] = {
      {"LF", "0\n1\nmy set\n"},
      {"CR", "0\r1\rmy set\r"},
      {"CR with blanks", " 0 \r 1 \rmy set\r"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::write_file("scratch.nmr", c.bytes);
    Handover values = read_handover();
    EXPECT_EQ(values.pause_flag, 0) << c.label;
    EXPECT_EQ(values.auto_read_flag, 1) << c.label;
    EXPECT_EQ(values.data_set_name, "my set") << c.label;
  }
}

// The start-up read happens before any error trap: a name no file can carry is read as it stands,
// and refused only when a file of the data set is opened.
TEST(handover, a_name_with_a_control_character_is_read_and_refused_at_use) {
  test::TempFolder folder;
  // The length is given because a string built from the literal alone would end at the NUL and
  // hold just "TE".
  const std::string name("TE\0ST", 5);
  test::write_file("scratch.nmr", " 0 \r\n 0 \r\n" + name + "\r\n");
  Handover values;
  // The variable is declared outside the macro because the checks below go on using what was read.
  ASSERT_NO_THROW(values = read_handover());
  EXPECT_EQ(values.data_set_name, name);
  EXPECT_THROW(check_data_set_name(values.data_set_name), Failure);
  EXPECT_THROW(DataReader{values.data_set_name + ".0"}, Failure);
  write_handover(values);  // carried on unchanged to the next program
  EXPECT_EQ(test::read_file("scratch.nmr"), " 0 \r\n 0 \r\n" + name + "\r\n");
}

TEST(handover, a_name_whose_files_would_lie_elsewhere_is_refused_naming_the_file) {
  // "../O/EVIL" would have the programs write outside the folder, "" the hidden ".0", ".inf".
  for (const std::string name : {"../O/EVIL", "", "/tmp/SET", "SUB/"}) {
    SCOPED_TRACE(name);
    test::TempFolder folder;
    test::write_file("scratch.nmr", " 0 \r\n 1 \r\n" + name + "\r\n");
    // Unlike a control character, a path in the name or an empty name already fails in the read
    // itself, so no caller gets such a value.
    const std::string reason = test::failure_text([] { read_handover(); });
    EXPECT_TRUE(reason.starts_with("scratch.nmr: ")) << reason;
  }
  // With a suffix added these stay plain file names: ".." and ".0" give "...0", which is no step
  // to the parent folder.
  for (const std::string name : {"..", "O.D.CB", ".hidden"}) {  // odd, but files of this folder
    test::TempFolder folder;
    test::write_file("scratch.nmr", " 0 \r\n 1 \r\n" + name + "\r\n");
    EXPECT_EQ(read_handover().data_set_name, name);
  }
}

TEST(handover, missing_file_names_it_and_the_launcher) {
  test::TempFolder folder;
  try {
    read_handover();
    // The checks sit in the handler, so without this line a read that returned normally would pass
    // the test.
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("scratch.nmr"), std::string::npos) << failure.what();
    EXPECT_NE(std::string(failure.what()).find("koriven"), std::string::npos) << failure.what();
  }
}

TEST(handover, transfer_to_a_missing_program_fails) {
  EXPECT_THROW(transfer_to("krv-no-such-program"), Failure);
}

TEST(launcher, replaces_the_hand_over_file_and_hands_over_to_krv1) {
  test::TempFolder folder;
  // Older contents that differ in all three values, so the check of the file below can tell a
  // rewrite from a file left alone.
  write_handover(Handover{1, 1, "OLD"});
  // One line for each of the two pauses: "typed" answers the first and shows up in its echo, the
  // empty line answers the second.
  MemoryConsole console("typed\n\n");
  try {
    launcher::run_launcher(console, recording_transfer());
    FAIL() << "no hand-over";
  } catch (const HandedOver& handed) {
    EXPECT_EQ(handed.program, "krv1");
  }
  EXPECT_EQ(test::read_file("scratch.nmr"), " 0 \r\n 0 \r\nnull\r\n");
  EXPECT_EQ(console.screen(),
            "\f\nProgram KORIVEN\n\n\nHit <Return> to continue.typed\n\n"
            "\f\nTo get the menu, execute the 'ME' command.\n\nHit <Return> to continue.\n\n");
}

TEST(launcher, a_window_smaller_than_80_x_25_is_named_in_one_line) {
  struct Case {
    WindowSize window;
    std::string line;  // above the banner; none for a window large enough
  };
  // Exactly 80 x 25 is enough. Each failing case is short in one dimension and ample in the other,
  // so both limits are tested separately.
  const Case cases[] = {
      {{80, 25}, ""},
      {{200, 60}, ""},
      {{79, 40}, "The suite needs 80 x 25 characters; this window is 79 x 40.\n"},
      {{100, 24}, "The suite needs 80 x 25 characters; this window is 100 x 24.\n"},
  };
  for (const Case& c : cases) {
    test::TempFolder folder;
    MemoryConsole console("\n\n");
    console.set_window_size(c.window);
    // A small window is only reported: the launcher still goes through both pauses and hands over.
    EXPECT_THROW(launcher::run_launcher(console, recording_transfer()), HandedOver);
    // Compares what comes before the banner: the form feed, the warning if there is one, and the
    // banner's own leading line end. At 80 x 25 that is just "\f\n".
    EXPECT_EQ(console.screen().substr(0, console.screen().find("Program KORIVEN")), "\f" + c.line + "\n")
        << c.window.columns << " x " << c.window.rows;
  }
}

}  // namespace
}  // namespace krv
