// hand_offs_test.cpp -- XC, OL, PL and EN hand over with the hand-over file written; AR and FL
// set the two flags that travel with it
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "krv1.h"
#include "krv1_session.h"
#include "test_support.h"

namespace krv::setup {
namespace {

/// The data-set name the hand-over file held at start-up.
const SessionStart kOldSet{.pause_flag = 0, .data_set = "OLDSET"};

/// Runs a command and gives the program it handed over to, if any.
std::optional<std::string> handed_over_to(void (*command)(Krv1&), Krv1& krv1) {
  // A command that hands over leaves by throwing HandedOver and does not return, so the program
  // name can only be picked up in a handler. A command that returns normally, as after the answer
  // N, falls through to std::nullopt.
  try {
    command(krv1);
  } catch (const HandedOver& handed_over) {
    return handed_over.program;
  }
  return std::nullopt;
}

TEST(hand_offs, confirmations_decide_whether_and_where_to_hand_over) {
  // Rows with no program leave data_set as "", which is not compared: for them only the absence of
  // the hand-over file counts.
  struct Case {
    const char* what;
    void (*command)(Krv1&);
    const char* script;
    std::optional<std::string> program;  // nothing: back to the command loop
    const char* data_set;                // the name in the hand-over file
    std::optional<std::string> screen;   // nothing: not compared
  };
  // The confirmations take single keys without Return: in "YN" the Y passes the first question and
  // the N stops at the second. OL reads a line instead, so in "NEWSET\n\n" the first Return ends
  // the name and the second answers the pause.
  const Case cases[] = {
      {"XC, no", exit_to_calculation, "N", std::nullopt, "", std::nullopt},
      {"XC, yes then no", exit_to_calculation, "YN", std::nullopt, "", std::nullopt},
      {"XC, yes then any other key", exit_to_calculation, "Yx", std::nullopt, "", std::nullopt},
      {"XC, yes twice", exit_to_calculation, "YY", "krv2", "OLDSET",
       "\f\nReady for calculation of frequencies and intensities? Y\n"
       "\nAre you absolutely sure? Y\n"},
      {"XC, yes twice in lower case", exit_to_calculation, "yy", "krv2", "OLDSET", std::nullopt},
      {"OL, a new name", use_old_results, "NEWSET\n\n", "krv4", "NEWSET",
       "\f\nReady to access old results.  Note that this bypasses all calculations!\n\n\n"
       "Enter data set name:  NEWSET\n"
       "\n"
       "\nHit <Return> to continue.\n"
       "\f\nNow exiting to display routine.\n"},
      {"PL, no", exit_to_plotting, "n", std::nullopt, "", std::nullopt},
      {"PL, no in upper case", exit_to_plotting, "N", std::nullopt, "",
       "\f\nReady to exit to plotting routines.\n\n"
       "Have the necessary calculations been done? N\n"},
      {"PL, yes", exit_to_plotting, "Y", "krv5", "OLDSET", std::nullopt},
      {"EN, no question", exit_to_levels, "", "krv6", "OLDSET", ""},
  };
  // A new folder for each row keeps a scratch.nmr written by an earlier row from being found by a
  // later one. The PL rows answered no come after rows that do write it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Session session(c.script, kOldSet);
    // Set to 1 while kOldSet starts the pause flag at 0, so the two numbers in the hand-over file
    // differ and writing them in the wrong order would show.
    session.program.auto_read_flag = 1;
    EXPECT_EQ(handed_over_to(c.command, session.program), c.program);
    // Nothing may be left of the script. If XC asked only once, "YY" would hand over just the same
    // but leave a Y unread.
    EXPECT_TRUE(session.console.pending_input().empty());
    if (c.program) {
      // Three lines ended by CR LF: the pause flag, the automatic-reading flag and the data-set
      // name, each number with a blank on either side. The whole file is compared, so an extra
      // byte fails as well.
      EXPECT_EQ(read_file("scratch.nmr"), std::string(" 0 \r\n 1 \r\n") + c.data_set + "\r\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists("scratch.nmr"));
    }
    // An empty string is not the same as no value: the EN row holds "" and so requires that
    // nothing at all was shown, while std::nullopt skips the comparison.
    if (c.screen) {
      EXPECT_EQ(session.console.screen(), *c.screen);
    }
  }
}

TEST(set_auto_read, other_keys_beep_and_ask_again_on_a_cleared_screen) {
  // The x is refused, Y is accepted, and the Return answers the closing pause. Keys are echoed in
  // upper case, so x appears as X.
  Session session("xY\n", kOldSet);
  set_auto_read(session.program);
  EXPECT_EQ(session.program.auto_read_flag, 1);
  EXPECT_EQ(session.console.screen(),
            "\f\nDo you wish to have data and calculation files loaded automatically? X\n\n\a"
            "\f\nDo you wish to have data and calculation files loaded automatically? Y\n\n"
            "Automatic file reading performed.\n"
            "\nHit <Return> to continue.\n");
}

TEST(set_auto_read, no_turns_automatic_reading_off) {
  Session session("n\n", kOldSet);
  // Starts from 1 so that the 0 expected below must come from the command and not from an initial
  // value.
  session.program.auto_read_flag = 1;
  set_auto_read(session.program);
  EXPECT_EQ(session.program.auto_read_flag, 0);
  EXPECT_NE(session.console.screen().find("? N\n\nManual file reading will be needed.\n\nHit"), std::string::npos);
}

TEST(alter_pause_flag, answers_and_the_closing_pause) {
  // In every row paused is the opposite of flag_after, not of flag_before: the command closes with
  // the new state already in force. Scripts therefore end in a Return just where the flag ends at
  // 0.
  struct Case {
    std::int16_t flag_before;
    const char* script;
    std::int16_t flag_after;
    bool paused;
  };
  const Case cases[] = {
      {0, "Y", 1, false},   // now ON: the closing pause is skipped
      {1, "Y\n", 0, true},  // now OFF: it waits
      {0, "N\n", 0, true},
      {1, "N", 1, false},
      {0, "x?Y", 1, false},  // other keys ask again, without a beep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flag ") + std::to_string(c.flag_before) + ", keys " + c.script);
    Session session(c.script, kOldSet);
    session.program.pause_flag = c.flag_before;
    alter_pause_flag(session.program);
    EXPECT_EQ(session.program.pause_flag, c.flag_after);
    const std::string& screen = session.console.screen();
    EXPECT_EQ(screen.find("Hit <Return> to continue.") != std::string::npos, c.paused);
    // Refused keys make no sound here, unlike in set_auto_read. Only the "x?Y" row has such keys
    // to try it with.
    EXPECT_EQ(screen.find('\a'), std::string::npos);
    EXPECT_TRUE(session.console.pending_input().empty());
  }
}

TEST(alter_pause_flag, screen) {
  // The refused x repeats the question line alone: a single form feed is expected, at the very
  // start, and the explanation is not shown again.
  Session session("xN\n", kOldSet);
  alter_pause_flag(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nRoutine to alter 'PAUSE FLAG.'  When flag ON, pause is suppressed.  When flag\n"
            " is OFF, the pause is active.  This latter state is the default.\n\n"
            "Flag is currently OFF.\n"
            "Do you wish to change the state of the flag? X\n"
            "Do you wish to change the state of the flag? N\n"
            "\nHit <Return> to continue.\n");
  // N leaves the flag on, so the closing pause is skipped and the script needs no Return.
  Session on("N", kOldSet);
  on.program.pause_flag = 1;
  alter_pause_flag(on.program);
  EXPECT_NE(on.console.screen().find("\nFlag is currently ON.\n"), std::string::npos);
}

}  // namespace
}  // namespace krv::setup
