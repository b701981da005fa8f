// krv6_loop_test.cpp -- KRV6's start-up, command loop, menu, hand-overs, error trap, and the TH
// and TR dialogues, against the in-memory console
#include <gtest/gtest.h>

#include <string>

#include "failure.h"
#include "level_sets.h"
#include "test_support.h"

namespace krv::levels::test {
namespace {

using krv::test::read_file;
using krv::test::TempFolder;

// Ends without a line break because the command typed next is echoed straight after it, as in
// kPrompt + "ME\n". The tests build their expected screens by joining these pieces.
const std::string kPrompt = "\f\nEnter command ('ME' for menu):  ";
const std::string kPause = "\nHit <Return> to continue.\n";
const std::string kStartUp =
    "\f\nRoutine to generate energy level (and Fz-level) diagrams.\n\n"
    "To return from plot, hit any key after plot completed.\n\n";
// Begins with the echo of the command itself, so kPrompt + kQuit is the whole tail of a run that
// ends with QT.
const std::string kQuit = "QT\n\f\nEnd of run.  Exiting to system.\n";
// The trap's text on the screen is the same whatever failed. The reason goes to standard error, so
// tests that care about the cause capture that stream too.
const std::string kTrap = "\f\nError encountered!  Did you read in all needed files?\n";

TEST(krv6_loop, start_up_menu_unknown_command_and_quit) {
  TempFolder folder;
  // The first Return answers the pause after the start-up text, and the one after ME the pause
  // after the menu. Commands are two keys with no Return. XY matches no command and just brings
  // the prompt back, and qt is echoed in capitals as QT.
  Session session("\nME\nXYqt", krv::test::kPausesWait);
  run_krv6(session.program);
  EXPECT_EQ(session.console.screen(),
            kStartUp + kPause + kPrompt + "ME\n\f\nMenu of available options:  \n\n"
            "EN--Do energy level plot.\n"
            "FF--Form feed to printer (useful if printer plotting).\n"
            "FZ--Do Fz-level plot.\n"
            "ME--Display this menu.\n"
            "QL--Exit to line-listing routine (KRV4).\n"
            "QM--Exit to main program (KRV1).\n"
            "QP--Exit to plotting routine (KRV5).\n"
            "QT--Exit to main system (terminate execution).\n"
            "RD--Read in needed information from disk.\n"
            "TH--Enter threshold options.\n"
            "TR--Select transition drawing options.\n" +
                kPause + kPrompt + "XY\n" + kPrompt + kQuit);
  // Nothing left over means that each pause took exactly one Return and that the loop stopped
  // reading at QT.
  EXPECT_EQ(session.console.pending_input(), "");
  EXPECT_FALSE(std::filesystem::exists("scratch.nmr"));  // QT does not write the hand-over file
}

// The script holds no Return at all: a pause that still waited would swallow part of QT, and the
// screen would not end as expected.
TEST(krv6_loop, with_the_pause_flag_on_the_menu_is_followed_at_once_by_the_command_screen) {
  Session session("MEQT", krv::test::kPausesSuppressed);
  run_krv6(session.program);
  const std::string& screen = session.console.screen();
  EXPECT_TRUE(screen.ends_with("TR--Select transition drawing options.\n" + kPrompt + kQuit)) << screen;
  EXPECT_EQ(screen.find("Hit <Return>"), std::string::npos);
}

// Tries 2 as well as 1, so a reader that compares the flag with 1 alone would fail here.
TEST(krv6_loop, any_auto_read_flag_above_0_loads_the_data_set_at_start_up) {
  for (std::int16_t flag : {1, 2}) {
    SCOPED_TRACE(flag);
    TempFolder folder;
    write_data_set("TEST", ladder(2));
    Session session("QT", {.pause_flag = 1, .auto_read_flag = flag, .data_set = "TEST"});
    run_krv6(session.program);
    EXPECT_EQ(session.console.screen(), kStartUp +
                                            "\nNow reading in needed information.\n\n\nReading in file TEST.inf\n"
                                            "Reading in file TEST.1\nReading in file TEST.2\nReading in file TEST.3\n"
                                            "Reading in file TEST.lin\n\nPreliminary reading finished.\n" +
                                            kPrompt + kQuit);
    // A ladder of two spins has sub-blocks of 1, 2 and 1 levels, which gives the 4 levels here and
    // the three numbered files in the expected screen.
    EXPECT_EQ(session.program.levels.function_count, 4);
  }
}

// Pauses wait here, so the script needs two Returns before QT: one for the start-up pause and one
// for the pause after the trap. The failed load must not end the program; the loop still has to
// come up and take QT.
TEST(krv6_loop, a_failing_automatic_load_ends_in_the_trap_then_the_loop) {
  TempFolder folder;
  Session session("\n\nQT", {.pause_flag = 0, .auto_read_flag = 1, .data_set = "NONE"});
  testing::internal::CaptureStderr();
  run_krv6(session.program);
  const std::string reason = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(session.console.screen().ends_with("Reading in file NONE.inf\n" + kTrap + kPause + kPrompt + kQuit))
      << session.console.screen();
  EXPECT_TRUE(reason.starts_with("krv6: NONE.inf: ")) << reason;
}

TEST(krv6_loop, diagrams_without_data_or_with_equal_energies_end_in_the_trap) {
  struct Case {
    const char* what;
    const char* command;
    // Also decides the script: with energies given, a data set is written and RD runs before the
    // diagram command.
    Energies energies;  // empty: nothing loaded
    const char* announcement;
  };
  const Case cases[] = {
      {"EN before RD", "EN", {}, "Energy level plotting mode selected. "},
      {"FZ before RD", "FZ", {}, "Fz-level plotting mode selected."},
      {"one spin with a zero shift", "EN", {{0}, {0}}, "Energy level plotting mode selected. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // Gives "ENQT" without data and "RDNENQT" with it, where N keeps the session's own data set
    // name, TEST.
    std::string script = c.command + std::string("QT");
    if (!c.energies.empty()) {
      write_data_set("TEST", c.energies);
      script = "RDN" + script;
    }
    Session session(script);
    testing::internal::CaptureStderr();
    run_krv6(session.program);
    const std::string reason = testing::internal::GetCapturedStderr();
    const std::string expected =
        kPrompt + c.command + "\n\f\n" + c.announcement + "\n" + kTrap + kPrompt + kQuit;
    EXPECT_TRUE(session.console.screen().ends_with(expected)) << session.console.screen();
    EXPECT_NE(reason.find("division by zero"), std::string::npos) << reason;
    // Compares with a fresh, blank screen: the scale has to be refused before the frame, caption
    // or bars are drawn.
    EXPECT_TRUE(session.program.screen == GraphicsScreen{});  // not a pixel drawn
  }
}

// The automatic load names NONE and RD then names OTHER, so the hand-over file shows whether the
// name in use at the end is written, rather than the one the session started with.
TEST(krv6_loop, ql_qp_and_qm_write_the_hand_over_file_and_start_their_program) {
  struct Case {
    const char* command;
    const char* program;
  };
  for (const Case& c : {Case{"QL", "krv4"}, Case{"QP", "krv5"}, Case{"QM", "krv1"}}) {
    SCOPED_TRACE(c.command);
    TempFolder folder;
    write_data_set("OTHER", ladder(1));
    Session session("RDYOTHER\n" + std::string(c.command), {.pause_flag = 1, .auto_read_flag = 1, .data_set = "NONE"});
    // The automatic load of NONE fails into the trap; RD then names the data set OTHER.
    testing::internal::CaptureStderr();
    // The session's transfer throws HandedOver instead of starting a program. It must pass through
    // the error trap, which would otherwise turn it into an error screen, so a normal return from
    // run_krv6 counts as a failure.
    try {
      run_krv6(session.program);
      ADD_FAILURE() << "no hand-over";
    } catch (const HandedOver& handed) {
      EXPECT_EQ(handed.program, c.program);
    }
    testing::internal::GetCapturedStderr();
    // Two flags, both 1, then the data set name, each on a line ended by carriage return and line
    // feed. The numbers carry a blank on both sides.
    EXPECT_EQ(read_file("scratch.nmr"), " 1 \r\n 1 \r\nOTHER\r\n");
  }
}

// Builds Krv6 directly so that the transfer can throw Failure in place of the session's recorded
// HandedOver. The trap catches it and the loop goes on to QT, so a hand-over that cannot start
// leaves the user in KRV6.
TEST(krv6_loop, a_missing_program_at_a_hand_over_ends_in_the_trap) {
  TempFolder folder;
  MemoryConsole console("QMQT");
  Krv6 krv6(console, [](std::string_view program) -> void { throw Failure(std::string(program) + ": not found"); },
            Handover{1, 0, "TEST"});
  testing::internal::CaptureStderr();
  run_krv6(krv6);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "krv6: krv1: not found\n");
  EXPECT_TRUE(console.screen().ends_with(kPrompt + "QM\n" + kTrap + kPrompt + kQuit)) << console.screen();
}

// Session.run carries out a single command without the loop, so no prompt is expected and the
// screen must stay empty.
TEST(krv6_loop, form_feed_goes_to_the_printer_only) {
  TempFolder folder;
  Session session;
  session.run("FF");
  EXPECT_EQ(read_file("printer.prn"), "\f");
  EXPECT_EQ(session.console.screen(), "");
}

// ---- TH -------------------------------------------------------------------------------------

const std::string kThresholdRules =
    "\f\nRoutine to select threshold selection options.\n\n"
    "The rules:  1)  If both thresholds are zero, all lines plotted.\n"
    "            2)  THRESHOLD1 sets the minimum line intensity.\n"
    "            3)  THRESHOLD2 sets the maximum line intensity.\n"
    "                (Default:  THRESHOLD2 = 1.00001)\n";

// Screen text of one round of both questions, with the typed values echoed. A refused pair brings
// a second round without the rules being shown again.
std::string threshold_questions(const std::string& threshold1, const std::string& threshold2) {
  return "\n\nEnter THRESHOLD1:  " + threshold1 + "\nEnter THRESHOLD2:  " + threshold2 + "\n";
}

// A THRESHOLD2 of 0 becomes 1.00001 only when THRESHOLD1 is above 0, and this comes before the
// order of the two is checked; otherwise 0.01 with 0 would be refused. Equal thresholds are
// accepted.
TEST(th, thresholds_and_the_window_they_give) {
  struct Case {
    const char* typed;  // THRESHOLD1, THRESHOLD2, each ended by Return
    float threshold1;
    float threshold2;
  };
  const Case cases[] = {
      {"0.01\n0\n", 0.01f, 1.00001f},  // THRESHOLD2 0 becomes the default
      {"0\n0\n", 0, 0},                // no window
      {"\n\n", 0, 0},                  // Return alone is 0
      {"-1\n0\n", -1, 0},              // THRESHOLD2 stays 0: the window is off
      {"0.2\n0.5\n", 0.2f, 0.5f},
      {"0.3\n0.3\n", 0.3f, 0.3f},
      {"0\n0.4\n", 0, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The added Return answers the pause that closes the dialogue; the typed text itself covers
    // just the two questions.
    Session session(std::string(c.typed) + "\n", krv::test::kPausesWait);
    session.run("TH");
    EXPECT_EQ(session.program.threshold1, c.threshold1);
    EXPECT_EQ(session.program.threshold2, c.threshold2);
    EXPECT_TRUE(session.console.screen().starts_with(kThresholdRules + "\n\nEnter THRESHOLD1:  "));
    EXPECT_TRUE(session.console.screen().ends_with(kPause)) << session.console.screen();
    EXPECT_EQ(session.console.pending_input(), "");
  }
}

// 0.5 lies above 0.2, so the pair is refused as a whole and THRESHOLD1 is asked for again too. The
// second pair, 0.1 and 0, is accepted because 0 turns into 1.00001.
TEST(th, threshold1_above_threshold2_beeps_and_asks_for_both_again) {
  Session session("0.5\n0.2\n0.1\n0\n\n", krv::test::kPausesWait);
  session.run("TH");
  EXPECT_EQ(session.console.screen(), kThresholdRules + threshold_questions("0.5", "0.2") + "\a\n" +
                                          threshold_questions("0.1", "0") + kPause);
  EXPECT_EQ(session.program.threshold1, 0.1f);
  EXPECT_EQ(session.program.threshold2, 1.00001f);
}

// A float ends near 3.4e38, so 1e39 is refused at the input itself and not stored as infinity. The
// next line, 0.01, then answers the same question.
TEST(th, a_threshold_beyond_the_single_precision_range_is_asked_again) {
  Session session("1e39\n0.01\n0\n\n");
  session.run("TH");
  EXPECT_NE(session.console.screen().find("1e39\n?Redo from start\n"), std::string::npos) << session.console.screen();
  EXPECT_EQ(session.program.threshold1, 0.01f);
  EXPECT_EQ(session.program.threshold2, 1.00001f);
}

// ---- TR -------------------------------------------------------------------------------------

TEST(tr, y_switches_the_option_n_keeps_it_other_keys_beep) {
  // The small x is echoed as X, beeps and repeats the question alone, without the state line. Y
  // then switches the option, and the Return answers the pause.
  Session session("xY\n", krv::test::kPausesWait);
  session.run("TR");
  EXPECT_EQ(session.program.transition_drawing, 1);
  EXPECT_EQ(session.console.screen(),
            "\f\nRoutine to select transition-plotting option.\n\nThis option is currently OFF\n"
            "\nChange option? X\n\a\nChange option? Y\n" + kPause);

  session.console.add_input("N\n");
  // The console keeps the text of the earlier run, so this run is checked by searching for its
  // part of the screen.
  session.run("TR");
  EXPECT_EQ(session.program.transition_drawing, 1);
  EXPECT_NE(session.console.screen().find("This option is currently ON\n\nChange option? N\n"), std::string::npos);

  // A second Y turns the option back off, so Y toggles it and does not simply set it.
  session.console.add_input("Y\n");
  session.run("TR");
  EXPECT_EQ(session.program.transition_drawing, 0);
}

}  // namespace
}  // namespace krv::levels::test
