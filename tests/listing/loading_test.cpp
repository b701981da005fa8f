// loading_test.cpp -- KRV4's start-up, command loop and error trap; R and U; the flag dialogues,
// the menu and the exits
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "failure.h"
#include "krv4.h"
#include "krv4_session.h"
#include "test_support.h"

namespace krv::listing {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempFolder;
using test::write_file;

// Checks loading, the command loop and the dialogues, either by running run_krv4 on a key script
// that ends in Q or by calling one command directly. The two differ on failure: a direct call lets
// Failure reach the test, while run_krv4 traps it, writes the reason on standard error and goes on
// to the command loop. The exit commands leave by throwing HandedOver. Tests that use files make a
// TempFolder before writing them, and then compare the screen, the program's state and the files
// left behind.
const std::string kBanner =
    "\f\nDisplay routine for frequencies and intensities.\n\n\n"
    "This is in a menu format; to get menu, press 'M' in command mode.\n\n"
    "\aNOTE:  IT IS NECESSARY TO READ IN THE LINES VIA THE 'R' COMMAND IF AUTO-READ\n"
    "       NOT IN EFFECT!\n";

// The screen gets this same text whatever went wrong; the particular reason appears on standard
// error alone, which is why run() captures that stream.
const std::string kTrap = "\n\aError encountered!  Check that needed files have been read in!\n";

/// The reading steps of R as the screen shows them, for the data set `name`.
std::string reading_text(const std::string& name) {
  // This is the text of a load that succeeds. A name appears before its file is read, so a load
  // that fails on the .0 file stops after the first name.
  return "\nNow reading in the following:\n\n    " + name + ".0\n    " + name + ".inf\n    " + name +
         ".lin\n\nReading from disk completed.\n\n";
}

/// Two spins, four lines whose intensities add up to 3.
void write_two_spin_set(const std::string& name) {
  write_spin_files(name, 2);
  write_line_text(name, {{" 2.001 ", " 250.125 ", " .75 "},
                         {" 3.001 ", "-12.5 ", " 0 "},
                         {" 4.002 ", " 99.996 ", " .25 "},
                         {" 4.003000000026077 ", " 1E-3 ", " 2 "}});
}

/// Runs KRV4 from its start-up with the script; gives what it wrote on standard error.
std::string run(Session& session) {
  testing::internal::CaptureStderr();
  run_krv4(session.program);
  return testing::internal::GetCapturedStderr();
}

/// Runs a command and gives the program it handed over to, if any.
std::optional<std::string> handed_over_to(void (*command)(Krv4&), Krv4& krv4) {
  // A command that returns normally gives nullopt. Exceptions other than HandedOver pass through
  // and fail the test.
  try {
    command(krv4);
  } catch (const HandedOver& handed_over) {
    return handed_over.program;
  }
  return std::nullopt;
}

// ---- R and U ----------------------------------------------------------------------------------

TEST(loading, r_reads_the_three_files_into_single_precision) {
  TempFolder folder;
  write_two_spin_set("TWO");
  // The name is typed as a line after the single key Y and replaces the starting name "null", for
  // which the folder holds no files.
  Session session("xYTWO\n", {.pause_flag = 1, .data_set = "null"});
  read_data_set(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nReady to retrieve information from disk.\n\n"
            "Do you need to specify the data set name? X\n\a"  // another key beeps and asks again
            "Do you need to specify the data set name? Y\n\n"
            "Enter data set name:  TWO\n" +
                reading_text("TWO"));
  const Krv4& krv4 = session.program;
  EXPECT_EQ(krv4.data_set_name, "TWO");
  EXPECT_EQ(krv4.data.spin_count, 2);
  EXPECT_EQ(krv4.data.function_count, 4);
  EXPECT_EQ(krv4.data.transition_count, 4);
  EXPECT_EQ(krv4.data.spectrometer_mhz, 100.0f);
  EXPECT_EQ(krv4.data.shift_ppm[2], 2.0f);
  EXPECT_EQ(krv4.data.coupling_hz[2][2], 200.0f);  // the diagonal holds the shift in Hz
  EXPECT_EQ(krv4.data.coupling_hz[1][2], 1.2f);
  EXPECT_EQ(krv4.data.coupling_hz[2][1], 1.2f);
  // Spins and basis functions count from 1, line entries and sub-blocks from 0. Function 2 has the
  // bit pattern 01, so spin 1 is alpha (0.5) and spin 2 beta (-0.5).
  EXPECT_EQ(krv4.data.basis[2][1], 0.5f);
  EXPECT_EQ(krv4.data.basis[2][2], -0.5f);
  EXPECT_EQ(krv4.data.block_size[1], 2.0f);
  ASSERT_EQ(krv4.lines.entries.size(), 4u);
  // The f suffix matters: the stored value is rounded to single precision and would not equal the
  // double literal.
  EXPECT_EQ(krv4.lines.entries[3].code, 4.003000000026077f);
  EXPECT_EQ(krv4.lines.entries[1].frequency, -12.5f);
  EXPECT_EQ(krv4.lines.entries[3].frequency, 1e-3f);
  EXPECT_EQ(krv4.lines.intensity_sum, 3.0f);
}

// The count is the sum of products of neighbouring sub-block sizes. One spin has 1·1 = 1; seven
// spins have sizes 1, 7, 21, 35, 35, 21, 7, 1, giving 7 + 147 + 735 + 1225 + 735 + 147 + 7 = 3003,
// which exactly fills the line table.
TEST(loading, transition_count_of_one_and_seven_spins) {
  TempFolder folder;
  write_spin_files("ONE", 1);
  write_line_text("ONE", plain_lines(1));
  write_spin_files("SEVEN", 7);
  write_line_text("SEVEN", plain_lines(3003));
  for (auto [name, count] : {std::pair{"ONE", 1}, std::pair{"SEVEN", 3003}}) {
    Session session("N", {.pause_flag = 1, .data_set = name});
    read_data_set(session.program);
    EXPECT_EQ(session.program.data.transition_count, count) << name;
    EXPECT_EQ(session.program.lines.entries.size(), static_cast<std::size_t>(count)) << name;
  }
}

TEST(loading, u_reads_the_lines_again_and_nothing_before_any_load) {
  TempFolder folder;
  const std::string retrieving =
      "\f\nReady to retrieve lines from disk.  If unsorted lines remain on disk, this is\n"
      " the same as unsorting.\n\n";
  // The two newlines answer the pauses before and after the retrieval. TEST.lin does not exist
  // yet, and U still completes because the transition count is 0.
  Session before("\n\n", test::kPausesWait);
  retrieve_lines(before.program);
  EXPECT_EQ(before.console.screen(),
            retrieving + kPause + "Retrieving TEST.lin\n\nRetrieval completed.\n" + kPause);
  EXPECT_TRUE(before.program.lines.entries.empty());

  write_two_spin_set("TEST");
  Session session("N");
  read_data_set(session.program);
  // The lines in memory are altered so that the values checked below can have come from the file
  // alone.
  session.program.lines.entries[0].frequency = 1;
  session.program.lines.intensity_sum = 0;
  write_line_text("TEST", {{" 2.001 ", " 7 ", " 1 "},
                           {" 3.001 ", " 8 ", " 1 "},
                           {" 4.002 ", " 9 ", " 1 "},
                           {" 4.003 ", " 10 ", " 1 "},
                           {" 5.003 ", " 11 ", " 1 "}});  // one entry more than the count reads
  retrieve_lines(session.program);
  EXPECT_EQ(session.program.lines.entries.size(), 4u);
  EXPECT_EQ(session.program.lines.entries[0].frequency, 7.0f);
  EXPECT_EQ(session.program.lines.entries[3].frequency, 10.0f);
  // Four entries of intensity 1 are summed afresh; a fifth one read by mistake would make it 5.
  EXPECT_EQ(session.program.lines.intensity_sum, 4.0f);
}

// ---- start-up, the trap and the command loop --------------------------------------------------

TEST(loading, auto_read_loads_before_the_first_prompt) {
  TempFolder folder;
  write_two_spin_set("TEST");
  // The newlines answer the pause after the banner and the one after the load; Q then meets the
  // first prompt.
  Session session("\n\nQ", {.pause_flag = 0, .auto_read_flag = 1, .data_set = "TEST"});
  EXPECT_EQ(run(session), "");
  EXPECT_EQ(session.console.screen(), "\f" + kBanner + kPause + reading_text("TEST") + kPause + kPrompt +
                                          "Q\n\f\nReturning control to system.\n\n");
  EXPECT_EQ(session.program.lines.entries.size(), 4u);
  EXPECT_FALSE(fs::exists("scratch.nmr"));  // Q leaves the hand-over file as it was
}

TEST(loading, a_failing_automatic_read_traps_once_then_goes_to_the_command_loop) {
  TempFolder folder;  // no files of the data set at all
  // Three pauses precede the prompt: after the banner, after the trap message and after the
  // repeated banner. The auto-read flag is still 1 then, but the load must not be tried again, or
  // the trap would repeat endlessly.
  Session session("\n\n\nQ", {.pause_flag = 0, .auto_read_flag = 1, .data_set = "GONE"});
  const std::string reason = run(session);
  EXPECT_EQ(session.console.screen(),
            "\f" + kBanner + kPause + "\nNow reading in the following:\n\n    GONE.0\n" + kTrap + kPause + kBanner +
                kPause + kPrompt + "Q\n\f\nReturning control to system.\n\n");
  EXPECT_TRUE(reason.starts_with("krv4: GONE.0: ")) << reason;
}

TEST(loading, bad_files_trap_and_leave_the_data_set_loaded_before) {
  struct Case {
    const char* what;
    void (*damage)();
    const char* reason;  // the beginning of the line on standard error
  };
  // Each damage turns a valid BAD into one that fails at a chosen check. The sizes with 36 still
  // add up to 128 functions, so the sub-block limit is what stops them. The sizes 1, 7, 35, 35,
  // 35, 15, 0, 0 keep that limit but give 7 + 245 + 1225 + 1225 + 525 = 3227 transitions. The
  // eight-spin file ends after its count, so the count must be refused before more is read.
  const Case cases[] = {
      {"a line file shorter than the transition count",
       [] { write_line_text("BAD", plain_lines(3)); }, "krv4: BAD.lin: "},
      {"a value that is not a number",
       [] {
         write_line_text("BAD", {{" 2.001 ", " 1 ", " 1 "}, {" 3.001 ", "abc", " 1 "},
                                 {" 4.002 ", " 1 ", " 1 "}, {" 4.003 ", " 1 ", " 1 "}});
       },
       "krv4: BAD.lin: "},
      {"a missing parameter file", [] { fs::remove("BAD.0"); }, "krv4: BAD.0: "},
      {"a value beyond single precision", [] {
         write_line_text("BAD", {{" 2.001 ", " 1 ", " 1 "}, {" 3.001 ", " 1 ", " 1E+39 "},
                                 {" 4.002 ", " 1 ", " 1 "}, {" 4.003 ", " 1 ", " 1 "}});
       }, "krv4: BAD.lin: overflow: 1E+39"},
      {"a sum of intensities beyond single precision", [] {
         // Each value fits single precision, but 3E+38 + 3E+38 = 6E+38 does not, so the failure
         // comes from the sum.
         write_line_text("BAD", {{" 2.001 ", " 1 ", " 3E+38 "}, {" 3.001 ", " 1 ", " 3E+38 "},
                                 {" 4.002 ", " 1 ", " 1 "}, {" 4.003 ", " 1 ", " 1 "}});
       }, "krv4: BAD.lin: sum of intensities: arithmetic overflow"},
      {"eight spins", [] { write_file("BAD.0", " 8 \r\n"); }, "krv4: BAD.0: spin count 8"},
      {"a sub-block of 36 functions", [] { write_spin_files("BAD", 7, {1, 7, 21, 36, 34, 21, 7, 1}); },
       "krv4: BAD.inf: sub-block size"},
      {"more than 3003 lines", [] { write_spin_files("BAD", 7, {1, 7, 35, 35, 35, 15, 0, 0}); },
       "krv4: BAD.lin: 3227 lines; the line table holds 3003"},
      {"an info file of another spin count", [] {
         // write_spin_files replaces both files, so the two-spin parameter file is saved here and
         // put back afterwards, leaving just the info file at one spin.
         const std::string parameters = read_file("BAD.0");
         write_spin_files("BAD", 1);
         write_file("BAD.0", parameters);
       }, "krv4: BAD.inf: 1 spins; the parameter file has 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_two_spin_set("GOOD");
    write_two_spin_set("BAD");
    c.damage();
    // The automatic read loads GOOD; R then fails on BAD; L still lists GOOD's lines.
    Session session("RYBAD\nLNQ", {.pause_flag = 1, .auto_read_flag = 1, .data_set = "GOOD"});
    const std::string reason = run(session);
    EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
    const std::string& screen = session.console.screen();
    const std::size_t trap = screen.find(kTrap);
    // An assertion that ends the test is needed, since the position is used in the substr and find
    // calls below.
    ASSERT_NE(trap, std::string::npos) << screen;
    // After the trap: the banner, then the command loop without another automatic read.
    EXPECT_EQ(screen.substr(trap + kTrap.size(), kBanner.size() + kPrompt.size()), kBanner + kPrompt);
    EXPECT_EQ(screen.find("Now reading in", trap), std::string::npos);
    // GOOD's first frequency 250.125 is shown as 250.13. The search starts at the trap, so the row
    // must come from the L typed after the failed R.
    EXPECT_NE(screen.find("  2>  1  250.13     0.75000          1\n", trap), std::string::npos) << screen;
    EXPECT_EQ(session.program.data_set_name, "BAD");  // the name typed at R changes all the same
    // A failed load must not replace the set in part: taking over the counts before the checks
    // were done would show 3227 here in the case of too many lines.
    EXPECT_EQ(session.program.data.transition_count, 4);
    EXPECT_EQ(session.program.lines.intensity_sum, 3.0f);
  }
}

TEST(loading, a_failing_u_keeps_the_lines) {
  TempFolder folder;
  write_two_spin_set("TEST");
  Session session("N");
  read_data_set(session.program);
  write_line_text("TEST", plain_lines(2));
  // The file has 2 entries where the count asks for 4. The old lines must survive, as the 250.125
  // below shows; the new file begins with 100.
  EXPECT_THROW(retrieve_lines(session.program), Failure);
  EXPECT_EQ(session.program.lines.entries.size(), 4u);
  EXPECT_EQ(session.program.lines.entries[0].frequency, 250.125f);
}

TEST(loading, keys_that_are_no_command_and_lower_case_keys) {
  TempFolder folder;
  // A key that is no command is shown in upper case and brings the next prompt, without a beep or
  // message. The n answers the question of F, not the command loop.
  Session session("xfnq");
  run(session);
  EXPECT_EQ(session.console.screen(), "\f" + kBanner + kPrompt + "X\n" + kPrompt +
                                          "F\n\f\nPause flag is currently ON.\n\n"
                                          "Do you wish to alter the state of the pause flag? N\n" +
                                          kPrompt + "Q\n\f\nReturning control to system.\n\n");
}

TEST(loading, menu_waits_whatever_the_pause_flag) {
  // Pauses are suppressed, yet the menu must use up this newline; otherwise it would vanish before
  // it could be read.
  Session session("\n", test::kPausesSuppressed);
  show_menu(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nCommand menu:\n\n"
            "'A'--Alter status of auto-read option.\n"
            "'C'--Display a particular line.\n"
            "'D'--Display spectrum parameters.\n"
            "'E'--Exit back to main I/O routine.\n"
            "'F'--Check status and/or alter state of pause flag.\n"
            "'L'--Display spectral lines.\n"
            "'M'--Display this menu.\n"
            "'P'--Exit to plotting routines.\n"
            "'Q'--Quit and return to system control.\n"
            "'R'--Read needed data from disk (allows resetting of file name).\n"
            "'S'--Sort lines by frequency.\n"
            "'T'--Enter intensity thresholds for line printing.\n"
            "'U'--Retrieve lines from disk (to get back unsorted lines).\n"
            "'V'--Print eigenvalues and eigenvectors.\n"
            "'W'--Exit to energy level (or Fz) plotting routines.\n"
            "'Z'--Form feed to printer.\n"
            "\nHit return to continue. \n");
  EXPECT_TRUE(session.console.pending_input().empty());
}

// ---- F and A ----------------------------------------------------------------------------------

TEST(loading, pause_flag_dialogue_asks_again_silently_and_returns_without_a_pause) {
  struct Case {
    std::int16_t before;
    const char* script;
    std::int16_t after;
    const char* state;
  };
  // Here 1 alone is shown as ON. Y turns 0 into 1 and both 1 and 2 into 0, so an odd value such as
  // 2 is shown as OFF and still becomes 0.
  const Case cases[] = {{0, "N", 0, "OFF."}, {0, "xY", 1, "OFF."}, {1, "Y", 0, "ON."}, {2, "Y", 0, "OFF."}};
  for (const Case& c : cases) {
    Session session(c.script, {.pause_flag = c.before});
    alter_pause_flag(session.program);
    EXPECT_EQ(session.program.pause_flag, c.after) << c.script;
    const std::string question = "\nDo you wish to alter the state of the pause flag? ";
    std::string expected = "\f\nPause flag is currently " + std::string(c.state) + "\n";
    // The question appears once for each key typed, so "xY" expects it twice, with no beep or
    // pause text between.
    for (const char* key = c.script; *key; ++key) expected += question + static_cast<char>(std::toupper(*key)) + "\n";
    EXPECT_EQ(session.console.screen(), expected);
  }
}

TEST(loading, auto_read_dialogue_beeps_and_redraws_then_pauses) {
  // x brings a beep and the whole screen again, Y changes the flag, and the newline answers the
  // closing pause that F does not have.
  Session session("xY\n", test::kPausesWait);
  session.program.auto_read_flag = 0;
  alter_auto_read(session.program);
  EXPECT_EQ(session.program.auto_read_flag, 1);
  const std::string screen = "\f\nAuto-read flag is currently OFF\n\nDo you wish to alter its status? ";
  EXPECT_EQ(session.console.screen(), screen + "X\n\a" + screen + "Y\n" + kPause);

  Session on("N\n", test::kPausesWait);
  on.program.auto_read_flag = 5;  // anything but 0 is ON
  alter_auto_read(on.program);
  // N leaves the stored 5 as it is and does not reduce it to 1.
  EXPECT_EQ(on.program.auto_read_flag, 5);
  EXPECT_EQ(on.console.screen(), "\f\nAuto-read flag is currently ON\n\nDo you wish to alter its status? N\n" + kPause);
}

// ---- exits and the printer --------------------------------------------------------------------

TEST(loading, exits_write_the_hand_over_file_with_the_name_read_in) {
  struct Case {
    void (*command)(Krv4&);
    const char* program;
    const char* screen;
  };
  const Case cases[] = {
      {exit_to_main, "krv1", "\f\nReturning to main I/O routine.\n\n"},
      {exit_to_plotting, "krv5", ""},
      {exit_to_levels, "krv6", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempFolder folder;
    write_two_spin_set("OTHER");
    Session session("YOTHER\n", {.pause_flag = 1, .data_set = "TEST"});
    read_data_set(session.program);
    session.program.auto_read_flag = 1;
    // Remembering the length separates the text of the exit from that of the load before it.
    const std::size_t before = session.console.screen().size();
    EXPECT_EQ(handed_over_to(c.command, session.program), c.program);
    EXPECT_EQ(session.console.screen().substr(before), c.screen);
    // The last line is OTHER, the name typed at R, and not TEST, with which the session began.
    EXPECT_EQ(read_file("scratch.nmr"), " 1 \r\n 1 \r\nOTHER\r\n");
  }
}

TEST(loading, form_feed_goes_to_the_printer_only) {
  TempFolder folder;
  // The script is empty because the command asks nothing; a question would find no key to read.
  Session session("");
  form_feed(session.program);
  EXPECT_EQ(read_file("printer.prn"), "\f");
  EXPECT_EQ(session.console.screen(), "");
}

}  // namespace
}  // namespace krv::listing
