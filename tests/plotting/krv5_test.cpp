// KRV5's command loop, error trap and exits; RD; the dialogues of HF, LF, TI and DR; the FFT dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "handover.h"
#include "info_file.h"
#include "krv5_fixture.h"
#include "line_file.h"
#include "number_form.h"
#include "parameter_file.h"
#include "reference_systems.h"
#include "test_support.h"

namespace krv::plotting {
namespace {

using krv::test::failure_text;
using test::Session;

// Runs KRV5 against an in-memory console, either through run_krv5 with a whole script of commands
// or by calling one routine on a program whose state was put in place. Commands are two keys
// without a Return, so a script such as RDNLF11 reads as RD, its answer N, LF and the entry 11.
// Tests that touch files enter a temporary folder first and write the data set before the session
// reads it. Errors are seen in two ways: a routine called directly throws, while run_krv5 catches
// the error, reports it and prompts again.
const std::string kPrompt = "\f\nEnter command ('ME' for menu): ";

/// A data set's three files as RD reads them: the info file with the sub-block sizes, the
/// parameter file with the frequency, and a line file of `lines` entries, line i at 100 i Hz.
void write_data_set(const std::string& name, const std::vector<double>& sizes, double spectrometer_mhz,
                    int lines) {
  InfoFile info;
  // The sizes run over sub-blocks 0 to n, one more than there are spins: {1, 2, 1} means 2 spins
  // and 1 << 2 = 4 functions.
  info.spin_count = static_cast<std::int16_t>(sizes.size() - 1);
  info.function_count = static_cast<std::int16_t>(1 << info.spin_count);
  for (std::size_t k = 0; k < sizes.size(); ++k) info.block_size[k] = sizes[k];
  write_info_file(info_file(name), info);

  ParameterSet parameters;
  parameters.spin_count = info.spin_count;
  parameters.spectrometer_mhz = spectrometer_mhz;
  write_parameter_file(parameter_file(name), parameters);

  std::vector<SingleLineEntry> entries;
  // The number of entries is independent of the sizes, which lets a test write a line file that
  // disagrees with its info file.
  for (int i = 1; i <= lines; ++i) entries.push_back(SingleLineEntry{2.001f, 100.0f * i, 0.5f});
  write_line_file(line_file(name), entries);
}

/// The AB system of the tests at 300 MHz: two spins, four lines.
krv::test::ReferenceSystem ab_at_300_mhz() {
  krv::test::ReferenceSystem ab = krv::test::ab();
  // At 300 MHz the 10 ppm that RD sets as the high limit come to 3000 Hz.
  ab.spectrometer_mhz = 300;
  return ab;
}

/// Its data set, calculated.
void write_ab(const std::string& name) { krv::test::write_data_set(name, ab_at_300_mhz()); }

// ---- the command loop -----------------------------------------------------------------------

TEST(krv5_loop, greeting_menu_unknown_command_and_quit) {
  // The first Return dismisses the greeting and the one after ME dismisses the menu. XX is unknown
  // and brings a new prompt without any message; qt shows that small letters are accepted and
  // echoed as capitals.
  Session f("\nME\nXXqt", krv::test::kPausesWait);
  run_krv5(f.program);
  std::string menu = "\f\nMenu of available options--\n\n";
  for (std::string_view line : {
           "'DR'--Display ranges on plot (control of option to request this).",
           "'EP'--Exit to energy level (or Fz level) plotting routines.",
           "'FF'--Send form feed to printer (used after a printer plot).",
           "'FT'--Dump plot to disk for use by FFT program (1K transform).",
           "'HF'--Set high (left) frequency limit of plot.",
           "'LF'--Set low frequency (right) limit of plot.",
           "'LP'--Do a Lorentzian plot (sets linewidth).",
           "'ME'--Display this menu.",
           "'NH'--Redo Lorentzian plot with new vertical scale.",
           "'QE'--Exit to energy level plotting routine (KRV6).",
           "'QL'--Chain back to listing routine (KRV4)",
           "'QM'--Chain back to main I/O routine (KRV1)",
           "'QT'--Exit and return control to system.",
           "'RD'--Read spectrum line file.  This must be done before plotting!",
           "'SP'--Do a stick plot of spectrum.",
           "'TI'--Puts a title on bottom of plot.",
           "'VG'--Set vertical gain for normalization.",
       }) {
    menu += std::string(line) + "\n";
  }
  EXPECT_EQ(f.console.screen(),
            "\f\nRoutine for plotting spectra as either stick plots or as Lorentzians.\n\n"
            "Be sure to read in the data files if auto-read not in effect!\n\nHit <Return> to continue.\n"
            "\f" +
                kPrompt + "ME\n" + menu + "\nHit <Return> to continue.\n" + kPrompt + "XX\n" + kPrompt +
                "QT\n\f\nEnd of run.  Returning control to system.\n");
  EXPECT_EQ(f.program.linewidth_hz, 0.5f);  // the defaults
  EXPECT_EQ(f.program.vertical_gain, 0.8f);
  EXPECT_EQ(f.program.title_flag, 0);
  EXPECT_EQ(f.program.range_flag, 0);
}

TEST(krv5_loop, menu_waits_even_with_the_pause_flag_on) {
  // The fixture suppresses pauses and the input is empty, so a menu that skipped its wait would
  // return normally. Running out of input is the proof that it asked for a key.
  Session f;
  EXPECT_THROW(run_command(f.program, "ME"), EndOfInput);
}

TEST(krv5_loop, plot_before_rd_ends_in_the_trap_and_the_loop_goes_on) {
  Session f("SPQT");
  // Capturing must begin before the run, because the reason for the trap goes to the error stream
  // and the screen gets just the general message.
  testing::internal::CaptureStderr();
  run_krv5(f.program);
  const std::string reason = testing::internal::GetCapturedStderr();
  const std::string& screen = f.console.screen();
  // The prompt and the QT after the message show that the trap returned to the loop instead of
  // ending the program.
  EXPECT_TRUE(screen.ends_with("\n\aError encountered!  Check that files needed have been read!\n" + kPrompt +
                               "QT\n\f\nEnd of run.  Returning control to system.\n"))
      << screen;
  EXPECT_EQ(reason, "krv5: horizontal scale: division by zero\n");
}

TEST(krv5_loop, exits_write_the_hand_over_file_with_the_current_name) {
  struct Case {
    const char* command;
    const char* program;
  };
  for (const Case& c : {Case{"EP", "krv6"}, Case{"QE", "krv6"}, Case{"QL", "krv4"}, Case{"QM", "krv1"}}) {
    SCOPED_TRACE(c.command);
    krv::test::TempFolder folder;
    // The session starts as TEST and is renamed afterwards, so finding NEW in the file shows that
    // the exit writes the current name and not the one from start-up.
    Session f({}, {.pause_flag = 1, .auto_read_flag = 1, .data_set = "TEST"});
    f.program.data_set_name = "NEW";
    try {
      // An exit leaves by throwing HandedOver, so control reaches the next statement just when no
      // hand-over took place.
      run_command(f.program, c.command);
      ADD_FAILURE() << "no hand-over";
    } catch (const HandedOver& handed_over) {
      EXPECT_EQ(handed_over.program, c.program);
    }
    // The two flags come first, pause and then auto-read, followed by the name without the blanks
    // that surround the numbers.
    EXPECT_EQ(krv::test::read_file("scratch.nmr"), " 1 \r\n 1 \r\nNEW\r\n");
  }
}

TEST(krv5_loop, quit_leaves_the_hand_over_file_and_form_feed_goes_to_the_printer) {
  krv::test::TempFolder folder;
  // The file gets values that differ from the session's own, so that a QT which rewrote it would
  // be caught.
  write_handover(Handover{0, 1, "OLD"});
  Session f;
  f.program.data_set_name = "NEW";
  // The return value tells the loop whether to go on: true after an ordinary command, false after
  // QT.
  EXPECT_TRUE(run_command(f.program, "FF"));
  EXPECT_FALSE(run_command(f.program, "QT"));
  EXPECT_EQ(krv::test::read_file("scratch.nmr"), " 0 \r\n 1 \r\nOLD\r\n");
  EXPECT_EQ(krv::test::read_file("printer.prn"), "\f");
}

// ---- RD -------------------------------------------------------------------------------------

TEST(read_data_set, loads_sizes_frequency_and_lines_and_resets_the_limits) {
  krv::test::TempFolder folder;
  write_ab("TEST");
  Session f("N");
  // Values RD would not set itself, so the reset to 3000 and 0 can be told from limits that were
  // left alone.
  f.program.high_limit_hz = 123;
  f.program.low_limit_hz = 45;
  read_data_set(f.program);
  EXPECT_EQ(f.console.screen(),
            "\f\nReady to enter in spectrum lines.  Data set name needed? N\n"
            "\nReading in file TEST.inf\n\nGetting spectrometer frequency.\n\n 2 spins\n 4 transitions\n\n"
            "\nReading in file TEST.lin\n\nSpectrum lines now loaded.\n");
  EXPECT_EQ(f.program.data.spin_count, 2);
  EXPECT_EQ(f.program.data.transition_count, 4);
  EXPECT_EQ(f.program.data.spectrometer_mhz, 300.0f);
  ASSERT_EQ(f.program.lines.size(), 4u);
  // The table holds single precision while the reference is calculated in double, so the reference
  // has to be narrowed before an exact comparison. Using the last line also checks that the order
  // of the file is kept.
  EXPECT_EQ(f.program.lines[3].frequency, static_cast<float>(krv::test::reference_spectrum(ab_at_300_mhz())[3].frequency));
  EXPECT_EQ(f.program.high_limit_hz, 3000.0f);  // 10 ppm
  EXPECT_EQ(f.program.low_limit_hz, 0.0f);
}

TEST(read_data_set, another_key_asks_again_and_y_takes_a_new_name) {
  krv::test::TempFolder folder;
  write_ab("AB");
  // X is neither Y nor N and repeats the question, and the small y is taken as yes. The files
  // exist under the name AB alone, so the load succeeds just when the typed name is used.
  Session f("XyAB\n");
  read_data_set(f.program);
  EXPECT_EQ(f.program.data_set_name, "AB");
  EXPECT_TRUE(f.console.screen().starts_with(
      "\f\nReady to enter in spectrum lines.  Data set name needed? X\n"
      "\f\nReady to enter in spectrum lines.  Data set name needed? Y\n\nEnter data set name: AB\n"
      "\nReading in file AB.inf\n"));
  EXPECT_EQ(f.console.screen().find('\a'), std::string::npos);  // no beep
  EXPECT_EQ(f.program.lines.size(), 4u);
}

TEST(read_data_set, one_spin_loads_one_line_and_seven_spins_3003) {
  struct Case {
    std::vector<double> sizes;
    int lines;
  };
  // The number of lines is the sum of the products of neighbouring sizes. For one spin that is 1·1
  // = 1; for seven it is 7 + 147 + 735 + 1225 + 735 + 147 + 7 = 3003.
  for (const Case& c : {Case{{1, 1}, 1}, Case{{1, 7, 21, 35, 35, 21, 7, 1}, 3003}}) {
    SCOPED_TRACE(c.lines);
    krv::test::TempFolder folder;
    write_data_set("TEST", c.sizes, 400, c.lines);
    Session f("N");
    read_data_set(f.program);
    EXPECT_EQ(f.program.data.transition_count, c.lines);
    ASSERT_EQ(f.program.lines.size(), static_cast<std::size_t>(c.lines));
    // The largest value, 300300, is a whole number that single precision holds exactly, so no
    // tolerance is needed.
    EXPECT_EQ(f.program.lines.back().frequency, 100.0f * c.lines);
    // general_form ends a number with a blank, which is why no blank is written before the word.
    EXPECT_NE(f.console.screen().find(general_form(c.lines) + "transitions\n"), std::string::npos);
  }
}

TEST(read_data_set, without_an_info_file_ends_in_the_trap_before_any_file_name) {
  krv::test::TempFolder folder;
  Session f("N");
  EXPECT_EQ(failure_text([&] { read_data_set(f.program); }), "TEST.inf: No such file or directory");
  // The message that names the file must not appear for a file that could not be opened, unlike
  // the damaged files of the next test, which are announced first.
  EXPECT_EQ(f.console.screen().find("Reading in file "), std::string::npos);
}

TEST(read_data_set, a_damaged_file_traps_after_the_progress_line_that_names_it) {
  struct Case {
    const char* file;          // replaced by a damaged copy
    std::string damaged;
    std::string last_line;     // the screen's last line when the trap comes
  };
  // The info file stops after the first sub-block size, the parameter file after the spin count,
  // and the line file before the intensity of its first entry. So each load gets one stage further
  // than the one before.
  const std::vector<Case> cases = {
      {"TEST.inf", " 2 \r\n 4 \r\n 1 \r\n", "Reading in file TEST.inf"},
      {"TEST.0", " 2 \r\n", "Getting spectrometer frequency."},
      {"TEST.lin", " 2.001 \r\n 100 \r\n", "Reading in file TEST.lin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    krv::test::TempFolder folder;
    write_ab("TEST");
    // Overwrites one file of a good data set, so the failure can be put down to that file.
    krv::test::write_file(c.file, c.damaged);
    Session f("N");
    const std::string reason = failure_text([&] { read_data_set(f.program); });
    // Comparing just the start leaves the rest of the wording free, but the reason must begin with
    // the name of the damaged file.
    EXPECT_EQ(reason.substr(0, std::string(c.file).size()), c.file) << reason;
    const std::string& screen = f.console.screen();
    // Without this, a short screen would make the unsigned subtraction below wrap and substr
    // throw. The + 1 stands for the line end after the last message.
    ASSERT_GE(screen.size(), c.last_line.size() + 1);
    EXPECT_EQ(screen.substr(screen.size() - c.last_line.size() - 1), c.last_line + "\n") << screen;
  }
}

TEST(read_data_set, a_load_that_fails_part_way_keeps_the_data_set_loaded_before) {
  struct Case {
    const char* label;
    std::vector<double> sizes;  // of the info file
    int lines;                  // entries in the line file
    std::string reason;
  };
  // Sizes {1, 2, 1} call for 1·2 + 2·1 = 4 lines and the file has 3. Sizes {35, 35, 35, 23} call
  // for 1225 + 1225 + 805 = 3255, more than the 3003 lines of a seven-spin set.
  const std::vector<Case> cases = {
      {"line file shorter than its count", {1, 2, 1}, 3, "BAD.lin: end of file"},
      {"more lines than the table holds", {35, 35, 35, 23, 0, 0, 0, 0}, 3255, "BAD.lin: 3255 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    krv::test::TempFolder folder;
    write_ab("TEST");
    // 500 MHz differs from the 300 MHz of the good set, so a frequency taken over too early would
    // show.
    write_data_set("BAD", c.sizes, 500, c.lines);
    Session f("N");
    read_data_set(f.program);
    // A limit set by hand after the good load. It would go back to a 10 ppm value if the failing
    // load reset the limits before it had read the lines.
    f.program.high_limit_hz = 1234;

    // The input is added after the first load, so the second call is the one that reads the new
    // name.
    f.console.add_input("YBAD\n");
    const std::string reason = failure_text([&] { read_data_set(f.program); });
    EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
    // The name is the one thing that changes: after the failure the program holds the name BAD
    // with the lines, frequency and limits of TEST.
    EXPECT_EQ(f.program.data_set_name, "BAD");  // the name typed stays
    EXPECT_EQ(f.program.data.spectrometer_mhz, 300.0f);
    EXPECT_EQ(f.program.data.transition_count, 4);
    EXPECT_EQ(f.program.lines.size(), 4u);
    EXPECT_EQ(f.program.high_limit_hz, 1234.0f);
  }
}

TEST(read_data_set, more_than_seven_spins_are_refused) {
  krv::test::TempFolder folder;
  // The file ends after the function count. The expected reason is the spin count and not the end
  // of the file, so the count has to be checked before the sub-block sizes are read.
  krv::test::write_file("TEST.inf", " 8 \r\n 256 \r\n");
  Session f("N");
  EXPECT_EQ(failure_text([&] { read_data_set(f.program); }), "TEST.inf: spin count 8 outside 1..7");
}

TEST(read_data_set, with_the_auto_read_flag_at_start_up_before_the_first_prompt) {
  krv::test::TempFolder folder;
  write_ab("TEST");
  // Pauses wait here, so one Return is for the greeting and one for the end of the automatic load;
  // QT is then the first command.
  Session f("\n\nQT", {.pause_flag = 0, .auto_read_flag = 1, .data_set = "TEST"});
  run_krv5(f.program);
  const std::string& screen = f.console.screen();
  const std::size_t loaded = screen.find("Spectrum lines now loaded.\n\nHit <Return> to continue.\n");
  ASSERT_NE(loaded, std::string::npos) << screen;
  // The load must be finished before the first prompt, since a user may plot straight away.
  EXPECT_LT(loaded, screen.find("Enter command"));
  EXPECT_EQ(f.program.lines.size(), 4u);
}

TEST(read_data_set, a_failing_auto_read_ends_in_the_trap_then_the_loop) {
  krv::test::TempFolder folder;
  // No files exist in the folder, so the automatic read fails before the loop has begun. The trap
  // must cover this stage too and then enter the loop, where QT is read.
  Session f("QT", {.pause_flag = 1, .auto_read_flag = 1, .data_set = "TEST"});
  testing::internal::CaptureStderr();
  run_krv5(f.program);
  // The captured text is dropped; capturing it just keeps the expected message out of the test
  // output.
  testing::internal::GetCapturedStderr();
  EXPECT_NE(f.console.screen().find("\n\aError encountered!  Check that files needed have been read!\n" + kPrompt + "QT\n"),
            std::string::npos)
      << f.console.screen();
}

// ---- HF and LF ------------------------------------------------------------------------------

TEST(plot_limits, entered_in_ppm_and_held_in_hz) {
  Session f("5\n\n");
  // At 250 MHz the limit of 2500 Hz is shown as 2500 / 250 = 10 ppm, and the entry 5 is stored as
  // 5 · 250 = 1250 Hz.
  test::load(f.program, 250, 2500, 0, {});
  set_high_limit(f.program);
  EXPECT_EQ(f.program.high_limit_hz, 1250.0f);
  EXPECT_EQ(f.console.screen(),
            "\f\nRoutine to enter highest frequency to plot in PPM (left).\n\nCurrent value:  10 \n"
            "Enter new value in PPM (or hit <Return> to keep old): 5\n");
  // The shown value is converted to ppm and back to Hz here, so the check also guards against
  // drift: 1250 / 250 · 250 must give 1250 again.
  set_high_limit(f.program);  // Return keeps it, recomputed from ppm
  EXPECT_TRUE(f.console.screen().ends_with("Current value:  5 \nEnter new value in PPM (or hit <Return> to keep old): \n"));
  EXPECT_EQ(f.program.high_limit_hz, 1250.0f);
}

TEST(plot_limits, any_entry_is_taken_by_its_leading_number) {
  struct Case {
    std::string entry;
    float low_hz;
  };
  // Text without a leading number counts as 0, which differs from an empty entry that keeps the
  // old limit. D works as an exponent letter, so 1D1 is 10 ppm or 2500 Hz, and blanks or quotation
  // marks around a number are ignored.
  const std::vector<Case> cases = {
      {"abc", 0}, {"2.5ppm", 625}, {"-1", -250}, {"1D1", 2500}, {"  7  ", 1750}, {"\"3\"", 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Session f(c.entry + "\n");
    // The low limit starts at 100 Hz, shown as 100 / 250 = .4 ppm, so an entry read as 0 can be
    // told from a limit that was kept.
    test::load(f.program, 250, 2500, 100, {});
    set_low_limit(f.program);
    EXPECT_EQ(f.program.low_limit_hz, c.low_hz);
    EXPECT_TRUE(f.console.screen().starts_with(
        "\f\nRoutine to enter lowest frequency to plot in PPM (right).\n\nCurrent value:  .4 \n"));
  }
}

TEST(plot_limits, before_rd_or_beyond_single_precision_end_in_the_trap_with_the_limit_kept) {
  Session before("5\n");
  before.program.high_limit_hz = 0;
  // The present limit is converted to ppm before anything is shown or asked, so with no
  // spectrometer frequency the routine fails at once and the typed 5 stays unread.
  EXPECT_EQ(failure_text([&] { set_high_limit(before.program); }), "plot limit in ppm: division by zero");
  EXPECT_EQ(before.console.screen().find("Current value"), std::string::npos);
  EXPECT_EQ(before.console.pending_input(), "5\n");

  // 1E37 itself fits single precision, but 1E37 · 250 = 2.5E39 is beyond its largest value of
  // about 3.4E38. The failure comes from the product and must precede the assignment.
  Session beyond("1E37\n");
  test::load(beyond.program, 250, 2500, 0, {});
  EXPECT_EQ(failure_text([&] { set_high_limit(beyond.program); }), "plot limit: arithmetic overflow");
  EXPECT_EQ(beyond.program.high_limit_hz, 2500.0f);
}

TEST(plot_limits, low_limit_above_the_high_one_is_refused_at_the_plot) {
  krv::test::TempFolder folder;
  write_ab("TEST");
  // RD sets the limits to 3000 and 0 Hz, then 11 ppm puts the low limit at 3300. LF accepts it
  // without comparing, so the two limits can be set in either order; the plot does the comparison.
  Session f("RDNLF11\nSPQT");
  run_krv5(f.program);
  EXPECT_NE(f.console.screen().find(kPrompt + "SP\n\a\nIllegal range.  Check values of upper and lower frequencies.\n" +
                                    kPrompt),
            std::string::npos)
      << f.console.screen();
}

// ---- TI and DR ------------------------------------------------------------------------------

TEST(title, the_whole_line_and_an_empty_one_switches_it_off) {
  // The comma and the quotation marks would split or shorten a field-by-field input; here they
  // must reach the title unchanged.
  Session f("Spectrum, \"AB\" at 300\n");
  enter_title(f.program);
  EXPECT_EQ(f.program.title, "Spectrum, \"AB\" at 300");
  EXPECT_EQ(f.program.title_flag, 1);
  EXPECT_EQ(f.console.screen(),
            "\f\nRoutine to enter a title to appear at bottom of spectrum.\n\n"
            "Enter title on next line.  It must be no longer than 78 characters.\n"
            "Spectrum, \"AB\" at 300\n");
  // The empty line clears the flag, and the next title sets it again, so switching off is not
  // permanent.
  f.console.add_input("\nagain\n");
  enter_title(f.program);
  EXPECT_EQ(f.program.title_flag, 0);
  enter_title(f.program);
  EXPECT_EQ(f.program.title_flag, 1);
}

TEST(display_ranges, another_key_beeps_and_asks_again) {
  // X draws a beep and a new question, y answers it, and the N is left for the second call. RD
  // repeats its question without the beep.
  Session f("xyN");
  display_ranges(f.program);
  EXPECT_EQ(f.program.range_flag, 1);
  EXPECT_EQ(f.console.screen(), "\f\nDisplay ranges on plot? X\n\a\f\nDisplay ranges on plot? Y\n");
  display_ranges(f.program);
  EXPECT_EQ(f.program.range_flag, 0);
}

// ---- FT -------------------------------------------------------------------------------------

TEST(fft_dump, the_buffer_as_1024_complex_points) {
  krv::test::TempFolder folder;
  // The leading blank ends the wait after the stick plot; had it been left for the dump, it would
  // have counted as an answer other than Y.
  Session f(" Yplot.fft\n");
  test::load(f.program, 300, 3000, 0, {{1500, 1}, {600, 0.5f}});
  // The dump writes what the last plot left in the spectrum buffer, so the plot has to come first.
  stick_plot(f.program);
  // An older file of the same name must be replaced, not added to: the number of lines and the
  // first line would both give it away.
  krv::test::write_file("plot.fft", "an earlier dump, longer than one line\r\n");
  dump_spectrum(f.program);

  const std::vector<std::string> lines = krv::test::lines_of("plot.fft");
  ASSERT_EQ(lines.size(), 2049u);
  EXPECT_EQ(lines[0], " 10 ");
  for (int k = 0; k < 1024; ++k) {
    // Points past the last plot column are filled with zeros, and the test keeps within the
    // columns when it indexes the buffer.
    const float real = k < kPlotColumns ? f.program.spectrum[k] : 0.0f;
    ASSERT_EQ(lines[2 * k + 1], general_form(real)) << k;
    ASSERT_EQ(lines[2 * k + 2], " 0 ") << k;
  }
  // 1500 Hz lies halfway from 3000 down to 0 and falls on point 319; 600 Hz lies four fifths of
  // the way and falls on point 511. The tallest line gets the default gain of .8 and the one of
  // half its intensity gets .4.
  EXPECT_EQ(lines[2 * 319 + 1], " .8 ");
  EXPECT_EQ(lines[2 * 511 + 1], " .4 ");
  EXPECT_TRUE(f.console.screen().ends_with(
      "\f\nRoutine to dump spectrum plot to disk for use by FFT program.\n\n"
      "NOTE:  YOU MUST HAVE PLOTTED THE SPECTRUM FOR THIS TO WORK!!!!!!!!\n\n"
      "Has the spectrum been plotted?  Y\n\nEnter name of file to be used by FFT program:  plot.fft\n"
      "\nNow storing spectrum in file plot.fft\n\nPlot now stored for use by FFT program.\n"));
}

TEST(fft_dump, right_after_start_up_writes_zero_points) {
  krv::test::TempFolder folder;
  // No plot has been made, yet Y is taken at its word; the buffer must already be zeroed at
  // start-up for this to give a usable file.
  Session f("YZERO.FFT\n");
  dump_spectrum(f.program);
  const std::vector<std::string> lines = krv::test::lines_of("ZERO.FFT");
  ASSERT_EQ(lines.size(), 2049u);
  EXPECT_EQ(lines[0], " 10 ");
  EXPECT_EQ(std::count(lines.begin() + 1, lines.end(), " 0 "), 2048);
}

TEST(fft_dump, any_answer_but_y_writes_nothing_and_pauses) {
  krv::test::TempFolder folder;
  // Pauses wait, so the Return after n is needed to leave the routine; the file name is not asked
  // for.
  Session f("n\n", krv::test::kPausesWait);
  dump_spectrum(f.program);
  EXPECT_TRUE(f.console.screen().ends_with("Has the spectrum been plotted?  N\n"
                                           "\nGenerate spectrum and then return to this routine.\n"
                                           "\nHit <Return> to continue.\n"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(fft_dump, a_file_that_cannot_be_written_ends_in_the_trap) {
  krv::test::TempFolder folder;
  // A directory of that name cannot be opened for writing, whatever the user's permissions.
  std::filesystem::create_directory("taken");
  Session f("Ytaken\n");
  // Just the presence of a reason is checked, as its wording comes from the system.
  EXPECT_NE(failure_text([&] { dump_spectrum(f.program); }), "");
  EXPECT_TRUE(std::filesystem::is_directory("taken"));
}

TEST(fft_dump, the_data_sets_files_and_the_hand_over_file_are_refused_however_named) {
  // Each name leads to a file the dump must not take the place of: as the file system would
  // open it, existing or not yet written.
  const char* const names[] = {"ODCB.0", "./ODCB.0", "../dump/ODCB.inf", "LINK", "ODCB.lin", "ODCB.3",
                               "ODCB.8", "ODCB.lp.png", "scratch.nmr", "./scratch.nmr"};
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    krv::test::TempFolder folder;
    std::filesystem::create_directory("dump");
    // Working one level down gives the path with ../dump/ something to resolve to.
    std::filesystem::current_path("dump");
    // Each file holds its own name, so the check after the dump can compare contents without a
    // separate table.
    for (const char* file : {"ODCB.0", "ODCB.inf", "ODCB.3", "scratch.nmr"}) krv::test::write_file(file, file);
    std::filesystem::create_symlink("ODCB.0", "LINK");
    // Naming ODCB as the current data set is what makes its files protected; the refusal is a
    // message on the screen and not a failure.
    Session f("Y" + name + "\n", {.data_set = "ODCB"});
    dump_spectrum(f.program);
    EXPECT_TRUE(f.console.screen().ends_with(
        "Enter name of file to be used by FFT program:  " + name + "\n\n" + name +
        ": a file of data set ODCB or the hand-over file; not stored.\n"))
        << f.console.screen();
    for (const char* file : {"ODCB.0", "ODCB.inf", "ODCB.3", "scratch.nmr"}) {
      EXPECT_EQ(krv::test::read_file(file), file);
    }
    // Besides the contents, the link itself must survive, since replacing it would leave ODCB.0
    // intact but still lose a name of the data set. The names not yet in use must not come into
    // being either.
    EXPECT_TRUE(std::filesystem::is_symlink("LINK"));
    EXPECT_FALSE(std::filesystem::exists("ODCB.lin") || std::filesystem::exists("ODCB.8") ||
                 std::filesystem::exists("ODCB.lp.png"));
  }
  // Another data set's file is a name like any other.
  krv::test::TempFolder folder;
  // The protection follows the current data set and not the form of the name, so OTHER.0 is
  // written in full although it looks like a parameter file.
  Session f("YOTHER.0\n", {.data_set = "ODCB"});
  dump_spectrum(f.program);
  EXPECT_EQ(krv::test::lines_of("OTHER.0").size(), 2049u);
}

}  // namespace
}  // namespace krv::plotting
