// KRV1's spin parameters: NS, FR, SH, JJ, CS, CJ and XD against the in-memory console.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogue.h"
#include "failure.h"
#include "krv1.h"
#include "krv1_session.h"
#include "test_support.h"

namespace krv::setup {
namespace {

// Splits at LF only. A final LF gives no empty last line, and a form feed stays in its line:
// "\f\nEntry" becomes "\f" and "Entry", so a heading that follows a cleared screen is at index 1.
std::vector<std::string> lines_of_text(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// A printer file's expected content: each line ended by CR LF.
std::string printed(const std::vector<std::string>& lines) {
  // An empty entry becomes a bare CR LF, which is how the expected lists write blank lines.
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// ---- NS, FR -----------------------------------------------------------------------------------

TEST(spin_count, refused_values_ask_again) {
  // 0 and 8 lie just outside the accepted range of 1 to 7; -1 and 20 lie further out.
  for (const char* refused : {"0", "8", "-1", "20"}) {
    Session session(std::string(refused) + "\n3\n", kPausesWait);
    session.console.add_input("\n");  // the pause
    enter_spin_count(session.program);
    // A number out of range brings the whole question back on a cleared screen, with no pause in
    // between. The only pause is the one after the accepted 3.
    EXPECT_EQ(session.console.screen(), std::string("\f\n\nEnter number of spins (nuclei): ") + refused +
                                            "\nIllegal entry.  Try again.\n"
                                            "\f\n\nEnter number of spins (nuclei): 3\n" + kPauseScreen)
        << "refused " << refused;
    EXPECT_EQ(session.program.spins.spin_count, 3);
    EXPECT_EQ(session.program.spins.function_count, 8);
  }
}

TEST(spin_count, text_at_the_question_redoes_it) {
  // Text is turned down as not being a number, before the range matters: only the prompt is
  // repeated, without the form feed and blank lines that follow an out-of-range number.
  Session session("abc\n2\n", kPausesSuppressed);
  enter_spin_count(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\n\nEnter number of spins (nuclei): abc\n?Redo from start\nEnter number of spins (nuclei): 2\n");
  EXPECT_EQ(session.program.spins.spin_count, 2);
}

TEST(spin_count, sets_the_function_count_and_keeps_the_former_system) {
  // Runs through every accepted count, so the function count goes from 2 for one spin to 128 for
  // seven.
  for (int n = 1; n <= 7; ++n) {
    Session session(std::to_string(n) + "\n", kPausesSuppressed);
    // For n below 5 this shift belongs to a spin outside the new system, and for n = 1 so does the
    // coupling below. Both must survive, since entering a count clears no parameters.
    session.program.spins.shift_ppm[5] = 4.25;
    session.program.spins.coupling_hz[1][2] = 7;
    enter_spin_count(session.program);
    EXPECT_EQ(session.program.spins.spin_count, n);
    EXPECT_EQ(session.program.spins.function_count, 1 << n) << n << " spins";
    EXPECT_EQ(session.program.spins.shift_ppm[5], 4.25);
    EXPECT_EQ(session.program.spins.coupling_hz[1][2], 7);
  }
}

TEST(frequency, any_value_is_taken) {
  // A negative frequency passes without a range check. The second Return answers the pause.
  Session session("-12.5\n\n", kPausesWait);
  enter_frequency(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nEntry of spectrometer frequency must be in MHz.\n\n\nEnter instrument frequency: -12.5\n" + kPauseScreen);
  EXPECT_EQ(session.program.spins.spectrometer_mhz, -12.5);
}

// ---- SH, JJ -----------------------------------------------------------------------------------

TEST(shifts, asks_the_spin_count_first_when_it_is_not_set) {
  // The spin count is still unset, so the 2 goes to the spin-count question and only then do the
  // two shifts follow. With pauses suppressed no Return is needed between them.
  Session session("2\n1.5\n-.25\n", kPausesSuppressed);
  enter_shifts(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\n\nEnter number of spins (nuclei): 2\n"
            "\f\nEnter 2 chemical shifts (ALWAYS in ppm).\n\n"
            "Enter DEL(1) = 1.5\nEnter DEL(2) = -.25\n\nEntry complete.\n");
  // Spins are numbered from 1, so DEL(1) goes to element 1 and element 0 is not used. The second
  // value also shows that a number may start with its decimal point.
  EXPECT_EQ(session.program.spins.shift_ppm[1], 1.5);
  EXPECT_EQ(session.program.spins.shift_ppm[2], -0.25);
}

TEST(couplings, three_spins_fill_both_halves_of_the_matrix) {
  // The first three lines answer J(1,2), J(1,3) and J(2,3), row by row above the diagonal.
  Session session("3\n7.5\n-1\n\n\n", kPausesWait);
  session.program.spins.spin_count = 3;
  enter_couplings(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nEntry of 3 coupling constants for 3 spins.\n\nEnter below as indicated:\n\n"
            "\nEnter J(1,2) = 3\nEnter J(1,3) = 7.5\n"
            "\nEnter J(2,3) = -1\n"
            "\nEntry of coupling constants completed.\n" + kPauseScreen);
  // Each coupling is typed once but has to be found at [s][t] and at [t][s].
  const auto& j = session.program.spins.coupling_hz;
  EXPECT_EQ(j[1][2], 3);
  EXPECT_EQ(j[2][1], 3);
  EXPECT_EQ(j[1][3], 7.5);
  EXPECT_EQ(j[3][1], 7.5);
  EXPECT_EQ(j[2][3], -1);
  EXPECT_EQ(j[3][2], -1);
  EXPECT_EQ(j[2][2], 0);  // Return alone is 0, and the diagonal is not asked for
}

TEST(couplings, heading_counts_the_pairs) {
  struct Case {
    int spins;
    std::string heading;
  };
  // The count is n(n - 1)/2: 0 for one spin, 1 for two, and 7 * 6 / 2 = 21 for seven.
  const Case cases[] = {
      {1, "Entry of 0 coupling constants for 1 spins."},
      {2, "Entry of 1 coupling constants for 2 spins."},
      {7, "Entry of 21 coupling constants for 7 spins."},
  };
  for (const auto& c : cases) {
    // One Return for each pair, 21 for seven spins. The check for empty input below fails if fewer
    // questions are asked, and one question too many would find no input.
    Session session(std::string(static_cast<std::size_t>(c.spins * (c.spins - 1) / 2), '\n'), kPausesSuppressed);
    // Set directly so that the command does not ask for the count first, which would use up one of
    // the Returns.
    session.program.spins.spin_count = static_cast<std::int16_t>(c.spins);
    enter_couplings(session.program);
    auto lines = lines_of_text(session.console.screen());
    // Stops the test here if the screen is too short, before lines[1] is read.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.heading);
    EXPECT_EQ(session.console.pending_input(), "") << c.spins << " spins";
  }
  // One spin: no pair to ask for, the closing line follows at once.
  Session one("", kPausesSuppressed);
  one.program.spins.spin_count = 1;
  enter_couplings(one.program);
  EXPECT_EQ(one.console.screen(),
            "\f\nEntry of 0 coupling constants for 1 spins.\n\nEnter below as indicated:\n\n"
            "\nEntry of coupling constants completed.\n");
}

// ---- CS, CJ -----------------------------------------------------------------------------------

TEST(shift_corrections, indices_and_correction_texts) {
  // 3 and -1 are refused; 1.5x sets 1.5; letters only set 0; Return keeps; Return alone ends.
  Session session("3\n-1\n1\n1.5x\n2\nabc\n1\n\n\n\n", kPausesWait);
  // Both values are needed before the call: the count decides which indices are refused, and the
  // shifts appear as the current values. The leading 0 fills the unused element 0.
  session.program.spins.spin_count = 2;
  session.program.spins.shift_ppm = {0, 1, 2};
  correct_shifts(session.program);
  // Nucleus 1 is visited twice: the second visit shows 1.5, so the first correction was already
  // stored, and Return then leaves it alone. A refused index leads back to the index question
  // without asking for a value.
  EXPECT_EQ(session.console.screen(),
            "\f\nShift corrections (in ppm).\n\n"
            "Enter shift index and then the new shift value.  Exit with a <Return>.\n\n"
            "\nEnter number of nucleus: 3\nIllegal entry--try again!\n"
            "\nEnter number of nucleus: -1\nIllegal entry--try again!\n"
            "\nEnter number of nucleus: 1\nCurrent shift value:  1 \n"
            "Enter correction (hit <Return> to keep old value): 1.5x\n"
            "\nEnter number of nucleus: 2\nCurrent shift value:  2 \n"
            "Enter correction (hit <Return> to keep old value): abc\n"
            "\nEnter number of nucleus: 1\nCurrent shift value:  1.5 \n"
            "Enter correction (hit <Return> to keep old value): \n"
            "\nEnter number of nucleus: \n"
            "\nShift corrections completed.\n" + kPauseScreen);
  EXPECT_EQ(session.program.spins.shift_ppm[1], 1.5);
  EXPECT_EQ(session.program.spins.shift_ppm[2], 0);
}

TEST(coupling_corrections, second_index_equal_to_the_first_is_asked_again) {
  // Index #2 = 1 (equal to #1) and 4 (above NS) are refused while index #1 stays 1; 3.5z sets
  // 3.5 on both sides of the diagonal; index #1 = 5 is refused; 0 at index #2 ends.
  Session session("1\n1\n4\n2\n3.5z\n5\n3\n0\n", kPausesSuppressed);
  session.program.spins.spin_count = 3;
  // Both halves get the same value, as JJ leaves them, so the check that 3.5 is in both places
  // fails if the command changes only one.
  session.program.spins.coupling_hz[1][2] = session.program.spins.coupling_hz[2][1] = -2.5;
  correct_couplings(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nCoupling constant corrections.\n\n"
            "Correct by entering the two indices and then the new value, as requested.  Exit\n"
            " by hitting <Return> or entering zero for either index.\n\n"
            "\nEnter index #1: 1\nEnter index #2: 1\nIllegal entry--try again\n"
            "Enter index #2: 4\nIllegal entry--try again\n"
            "Enter index #2: 2\nCurrent value: -2.5 \n"
            "Enter correction (Hit <Return> to keep old value): 3.5z\n"
            "\nEnter index #1: 5\nIllegal entry--try again\n"
            "\nEnter index #1: 3\nEnter index #2: 0\n"
            "\nEntry of corrections completed.\n");
  EXPECT_EQ(session.program.spins.coupling_hz[1][2], 3.5);
  EXPECT_EQ(session.program.spins.coupling_hz[2][1], 3.5);
}

TEST(coupling_corrections, return_keeps_and_letters_set_zero) {
  // 2, 3 and Return visit the pair and keep its 6; 3, 2 and q visit the same pair with the indices
  // swapped and set it to 0; the last Return ends at index #1. Either order of the indices reaches
  // the same coupling.
  Session session("2\n3\n\n3\n2\nq\n\n", kPausesSuppressed);
  session.program.spins.spin_count = 3;
  auto& j = session.program.spins.coupling_hz;
  j[2][3] = j[3][2] = 6;
  // A coupling that is never selected, there to show that the corrections leave other pairs alone.
  j[1][3] = j[3][1] = 9;
  correct_couplings(session.program);
  EXPECT_EQ(j[2][3], 0);  // kept at the first question, then "q" reads as 0
  EXPECT_EQ(j[3][2], 0);
  EXPECT_EQ(j[1][3], 9);
  EXPECT_NE(session.console.screen().find("Current value:  6 \n"), std::string::npos);
}

// ---- XD ---------------------------------------------------------------------------------------

SpinSystem two_spins_at_100_mhz() {
  // The diagonal of coupling_hz is left alone here, so shifts in Hz found there after a display
  // were put there by it. At 100 MHz a shift of 1 ppm is 100 Hz, which keeps the expected values
  // easy to follow.
  SpinSystem spins;
  spins.spin_count = 2;
  spins.function_count = 4;
  spins.spectrometer_mhz = 100;
  spins.shift_ppm = {0, 1, 2};
  spins.coupling_hz[1][2] = spins.coupling_hz[2][1] = 7.5;
  return spins;
}

TEST(parameter_display, two_spins_screen_and_stored_shifts_in_hz) {
  // N declines printed output, the two Returns answer the pauses after the shifts and after the
  // couplings, and the last N declines the basis functions.
  Session session("N\n\nN", kPausesWait);
  session.program.spins = two_spins_at_100_mhz();
  display_parameters(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nDisplay of current parameter values:\n\n"
            "\nDo you desire printed output?  N\n\n"
            "Instrument frequency (MHz) =  100 \n"
            "\n 2 nuclear spins\n"
            "\nChemical shifts:\n\n"
            " #     ppm           Hz  \n"
            "--   -------       ------\n"
            " 1    1             100 \n"
            " 2    2             200 \n" +
                kPauseScreen +
                "\f\nThe coupling constants:\n\n"
                " #        1         2    \n"
                "      --------- ---------\n"
                " 1       ------      7.50\n"
                " 2         7.50    ------\n" +
                kPauseScreen +
                "\nDisplay of parameters now complete.\n\n"
                "\f\nDisplay basis functions? N\n");
  // The display is more than output: it stores each shift in Hz, ppm times MHz, on the diagonal of
  // the coupling matrix, here 2 * 100 = 200 for spin 2. The table shows dashes in those cells, so
  // only this check sees the values.
  EXPECT_EQ(session.program.spins.coupling_hz[1][1], 100);
  EXPECT_EQ(session.program.spins.coupling_hz[2][2], 200);
  EXPECT_EQ(session.program.printed_output, 0);
}

TEST(parameter_display, printed_copy) {
  TempFolder folder;
  Session session("Y\nN", kPausesSuppressed);
  session.program.spins = two_spins_at_100_mhz();
  display_parameters(session.program);
  // The printed copy is not a copy of the screen: its heading is "The chemical shifts:", and it
  // has no form feeds, pause texts or questions. Trailing blanks count in the comparison.
  EXPECT_EQ(read_file("printer.prn"), printed({
                                                "Instrument frequency (MHz) =  100 ",
                                                "",
                                                " 2 nuclear spins",
                                                "",
                                                "",
                                                "The chemical shifts:",
                                                "",
                                                " #     ppm           Hz  ",
                                                "--   -------       ------",
                                                " 1    1             100 ",
                                                " 2    2             200 ",
                                                "",
                                                "",
                                                "The coupling constants:",
                                                "",
                                                " #        1         2    ",
                                                "      --------- ---------",
                                                " 1       ------      7.50",
                                                " 2         7.50    ------",
                                            }));
  EXPECT_EQ(session.program.printed_output, 1);
}

TEST(parameter_display, asks_frequency_then_spin_count_when_they_are_not_set) {
  // 400 and 1 supply the missing frequency and spin count; the two N keys then decline printed
  // output and the basis functions.
  Session session("400\n1\nNN", kPausesSuppressed);
  display_parameters(session.program);
  const std::string& screen = session.console.screen();
  auto frequency = screen.find("Enter instrument frequency: 400\n");
  auto spin_count = screen.find("Enter number of spins (nuclei): 1\n");
  // std::string::npos is the largest size_t, so without these assertions a missing spin-count
  // question would pass the order check below.
  ASSERT_NE(frequency, std::string::npos);
  ASSERT_NE(spin_count, std::string::npos);
  EXPECT_LT(frequency, spin_count);
  EXPECT_NE(screen.find("Instrument frequency (MHz) =  400 \n\n 1 nuclear spins\n"), std::string::npos);
}

TEST(parameter_display, seven_spins_fit_80_columns) {
  Session session("NN", kPausesSuppressed);
  SpinSystem& spins = session.program.spins;
  spins.spin_count = 7;
  spins.spectrometer_mhz = 500;
  for (int i = 1; i <= 7; ++i) {
    spins.shift_ppm[i] = i * 1.25;
    // Seven digits, the point and two decimals make ten characters, exactly a cell's width, so
    // neighbouring values touch without a blank. In row 1 they run from 1234567.5 - 2 = 1234565.5
    // down to 1234567.5 - 7 = 1234560.5.
    for (int k = i + 1; k <= 7; ++k) spins.coupling_hz[i][k] = spins.coupling_hz[k][i] = 1234567.5 - i * k;  // 7 digits fit
  }
  display_parameters(session.program);
  auto lines = lines_of_text(session.console.screen());
  std::size_t table = 0;
  while (table < lines.size() && lines[table] != "The coupling constants:") ++table;
  // The search ends at lines.size() when the heading is missing. This stops the test then, and
  // also when the table is cut short, before lines up to table + 10 are read.
  ASSERT_LT(table + 10, lines.size());
  // Nine lines: the column numbers, the rule and seven spin rows, after one blank line under the
  // heading. Each is 5 characters of row label and 7 cells of 10, so 75.
  for (std::size_t n = table + 2; n < table + 2 + 9; ++n) EXPECT_EQ(lines[n].size(), 75u) << lines[n];
  EXPECT_EQ(lines[table + 2], " #        1         2         3         4         5         6         7    ");
  EXPECT_EQ(lines[table + 4], " 1       ------1234565.501234564.501234563.501234562.501234561.501234560.50");
}

TEST(parameter_display, coupling_too_wide_for_its_cell) {
  Session session("NN", kPausesSuppressed);
  session.program.spins = two_spins_at_100_mhz();
  // With two decimals this value would take 11 characters, one more than the cell holds. It is
  // then shown as a percent sign and the plain number, 13 characters with the blanks, and what
  // follows in the row moves right instead of digits being lost.
  session.program.spins.coupling_hz[1][2] = session.program.spins.coupling_hz[2][1] = 12345678.5;
  display_parameters(session.program);
  EXPECT_NE(session.console.screen().find(" 1       ------% 12345678.5 \n"), std::string::npos) << session.console.screen();
  EXPECT_NE(session.console.screen().find(" 2   % 12345678.5     ------\n"), std::string::npos);
}

TEST(parameter_display, overflowing_shift_in_hz_is_a_failure) {
  // One key is enough: the failure comes while the shift rows are being made, before the
  // basis-function question could ask for another.
  Session session("N", kPausesSuppressed);
  session.program.spins = two_spins_at_100_mhz();
  // Spin 1 gives 1 * 1e300, which a double still holds, but spin 2 gives 1e300 * 1e300, far beyond
  // the largest double of about 1.8e308.
  session.program.spins.spectrometer_mhz = 1e300;
  session.program.spins.shift_ppm[2] = 1e300;
  EXPECT_THROW(display_parameters(session.program), Failure);
  EXPECT_EQ(session.program.spins.coupling_hz[1][1], 1e300);  // the rows before it are shown and stored
}

}  // namespace
}  // namespace krv::setup
