// line_listing_test.cpp -- L on screen and printer, the window set by T, and D
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"
#include "krv4.h"
#include "krv4_session.h"
#include "test_support.h"

namespace krv::listing {
namespace {

using test::read_file;
using test::TempFolder;

// Runs the listing commands with scripted keys and compares their text on the screen and in
// printer.prn, exactly where the whole layout matters. A test makes its TempFolder first, writes
// the data set TEST into it, then builds a Loaded session, which reads the set and marks the
// screen so that later checks see just the command under test. Script answers must stand in the
// order in which the commands ask for them. Thresholds stay in the program between calls, which is
// how T acts on a later L.
const std::string kHeading =
    " Trans    Freq     Intensity      Line#\n"
    "-------   ----     ---------      -----\n";

/// Two spins, four lines: a code as KRV3 writes it (4 + the single-precision 3/1000), a
/// frequency that rounds up as a single-precision value (2.675f, whose widened double is
/// 2.67499995), a negative one, one too wide for its mask, one that carries into a new digit,
/// an intensity of 0.
void write_listed_set() {
  write_spin_files("TEST", 2);
  // The code has one state before the point and the other in thousandths, so 4.002 is listed as 4>
  // 2. The intensities .75 + 0 + .123456 + 2.126544 make the sum 3.00000 under the list.
  write_line_text("TEST", {{" 2.001 ", " 2.675 ", " .75 "},
                           {" 3.001 ", "-12.5 ", " 0 "},
                           {" 4.002 ", " 123456.5 ", " .123456 "},
                           {" 4.003000000026077 ", " 99.996 ", " 2.126544 "}});
}

/// A session with the data set TEST loaded.
struct Loaded : Session {
  // N, put before the test's own input, keeps the session's data set name when the load asks. With
  // pause flag 0 the load also waits at its end, so a newline goes with it; otherwise that pause
  // would swallow the command's first answer.
  explicit Loaded(std::string input, std::int16_t pause_flag = 1)
      : Session((pause_flag == 1 ? "N" : "N\n") + std::move(input), {.pause_flag = pause_flag}) {
    read_data_set(program);
    mark_screen();
  }
};

/// The line numbers L listed on the screen: the last column of each row.
std::vector<int> listed_lines(const std::string& screen) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = screen.substr(start, end - start);
    // A row has 38 characters with '>' at index 3 and its line number in the last four columns.
    // Headings and summary lines lack this shape and are passed over.
    if (line.size() == 38 && line[3] == '>') numbers.push_back(std::stoi(line.substr(34)));
  }
  return numbers;
}

/// The two threshold lines: each value in the print zone from column 29.
std::string threshold_lines(const std::string& lower, const std::string& upper) {
  // The label takes 17 columns, and 17 + 11 = 28 puts the value at column 29.
  const std::string to_zone(11, ' ');
  return "Lower threshold: " + to_zone + lower + "\nUpper threshold: " + to_zone + upper + "\n";
}

TEST(line_listing, rows_and_columns_on_screen_and_printer) {
  TempFolder folder;
  write_listed_set();
  Loaded session("Y");
  list_lines(session.program);
  EXPECT_EQ(session.screen(),
            "\f\nReady to display spectrum lines.  To abort, hit 'Q' during pause message.\n\n"
            "\nDo you desire printed output? Y\n"
            "\n 2 nuclei\n 4 spin functions\n 4 spectrum lines\n\n"
            "\f\n" + kHeading +
            "  2>  1    2.68     0.75000          1\n"
            "  3>  1  -12.50     0.00000          2\n"
            "  4>  2% 123456.5   0.12346          3\n"
            "  4>  3  100.00     2.12654          4\n"
            "\nSum of intensities:  3.00000\n"
            "\n 3 lines have intensity > 0.00001\n"
            "\nPrinting of line intensities completed.\n");
  // The printer has its own heading, l>u in the first column, and no summary.
  EXPECT_EQ(read_file("printer.prn"),
            "\r\n\r\nCalculated lines of spectrum.\r\n\r\n"
            " 2 nuclei\r\n 4 spin functions\r\n 4 spectrum lines\r\n\r\n"
            "\r\n\r\n"
            " Trans    Freq     Intensity      Line#\r\n"
            "-------   ----     ---------      -----\r\n"
            "  1>  2    2.68     0.75000          1\r\n"
            "  1>  3  -12.50     0.00000          2\r\n"
            "  2>  4% 123456.5   0.12346          3\r\n"
            "  3>  4  100.00     2.12654          4\r\n");
}

TEST(line_listing, the_window_of_the_two_thresholds) {
  struct Case {
    const char* what;
    const char* thresholds;      // typed at T
    std::string threshold_text;  // the two threshold lines of the screen, if shown
    std::vector<int> listed;
    int counted;  // lines shown with intensity > 0.00001
  };
  // An empty answer counts as 0. The number counted covers listed lines above 0.00001: with both
  // thresholds 0 it is 5 of 7, as 0 and 1E-6 fall short, and from 0 to .5 it is 3 of 5. With
  // THRESHOLD1 = -1 the upper end stays 0 instead of becoming 1.00001, so the line of intensity 0
  // alone fits.
  const Case cases[] = {
      {"both 0: every line", "0\n0\n", "", {1, 2, 3, 4, 5, 6, 7}, 5},
      {"THRESHOLD2 = 0: up to 1.00001, both ends included", ".1\n\n", threshold_lines(" .1 ", " 1.00001 "),
       {2, 3, 4}, 3},
      {"0 to .5 includes intensity 0", "\n.5\n", threshold_lines(" 0 ", " .5 "), {1, 2, 3, 6, 7}, 3},
      {"a negative THRESHOLD1 stays with THRESHOLD2 = 0", "-1\n0\n", threshold_lines("-1 ", " 0 "), {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // The sizes still add up to 8 functions but give 1·7 + 7·0 + 0·0 = 7 transitions, not the 15
    // of a full three-spin set.
    write_spin_files("TEST", 3, {1, 7, 0, 0});  // seven lines
    write_line_text("TEST", {{" 2.001 ", " 1 ", " 0 "},
                             {" 2.001 ", " 1 ", " .1 "},
                             {" 2.001 ", " 1 ", " .5 "},
                             {" 2.001 ", " 1 ", " 1.00001 "},
                             {" 2.001 ", " 1 ", " 1.0001 "},
                             {" 2.001 ", " 1 ", " .0999999 "},
                             {" 2.001 ", " 1 ", " 1E-6 "}});
    Loaded session(std::string(c.thresholds) + "N");
    enter_thresholds(session.program);
    list_lines(session.program);
    const std::string screen = session.screen();
    EXPECT_EQ(listed_lines(screen), c.listed) << screen;
    // The threshold lines stand between the counts and the first page. With both thresholds 0 the
    // text is empty, and the form feed must follow the counts at once.
    EXPECT_NE(screen.find(" 7 spectrum lines\n\n" + c.threshold_text + "\f"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n " + std::to_string(c.counted) + " lines have intensity > 0.00001\n"), std::string::npos);
  }
  // T shows its rules and stores 1.00001 for THRESHOLD2 = 0; a threshold beyond single
  // precision is asked again.
  Session session("1E+39\n.1\n0\n");
  // 1E+39 exceeds the single-precision maximum of about 3.4E+38, so T asks for THRESHOLD1 again
  // and .1 becomes its answer.
  enter_thresholds(session.program);
  EXPECT_EQ(session.program.threshold2, 1.00001f);
  EXPECT_EQ(session.console.screen(),
            "\f\nRoutine for entering thresholds.\n\n"
            "Rules:  Prints all lines between THRESHOLD1 & THRESHOLD2.\n"
            "        Set THRESHOLD1 for minimum intensity to print.\n"
            "        Set THRESHOLD2 for maximum intensity to print.\n\n"
            "        Set both = 0 to print all lines.\n"
            "        Set THRESHOLD2 = 0 to print all lines above THRESHOLD1.\n\n"
            "Enter THRESHOLD1:  1E+39\n?Redo from start\n"
            "Enter THRESHOLD1:  .1\nEnter THRESHOLD2:  0\n");
}

// The 56 lines fill pages of 15, 15, 15 and 11, with a pause before the first page and one after
// each. Q at the first pause has no effect. After page one even quit in lower case stops the list,
// but after the last page q and Quit do not.
TEST(line_listing, pages_and_the_abort_by_the_pause_answer) {
  struct Case {
    const char* what;
    std::string answers;  // typed at the pause before the first page, then after each page
    std::size_t listed;
    bool abort_message;
  };
  const Case cases[] = {
      {"quit after the first page", "Q\nquit\n", 15, true},
      {"a leading blank does not abort", "\n Q\n\n\n\n", 56, false},
      {"exactly Q after the last page", "\n\n\n\nQ\n", 56, true},
      {"q after the last page", "\n\n\n\nq\n", 56, false},
      {"Quit after the last page", "\n\n\n\nQuit\n", 56, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_spin_files("TEST", 4);  // 56 lines: pages from 1, 16, 31, 46
    write_line_text("TEST", plain_lines(56));
    // N declines printing, the pause answers follow, and the final newline serves the pause that
    // ends the command.
    Loaded session("N" + c.answers + "\n", 0);
    list_lines(session.program);
    const std::string screen = session.screen();
    EXPECT_EQ(listed_lines(screen).size(), c.listed);
    // The sum after an abort is still that of the whole table, 56 · .5 = 28, even with 15 lines
    // listed; the count checked next follows the listed lines.
    EXPECT_EQ(screen.find("\nPrinting routine aborted.  Partial results follow--\n\nSum of intensities: 28.00000\n") !=
                  std::string::npos,
              c.abort_message);
    EXPECT_NE(screen.find("\n " + std::to_string(c.listed) + " lines have intensity > 0.00001\n"), std::string::npos);
    EXPECT_TRUE(screen.ends_with("completed.\n" + kPause)) << screen;
    // An answer left unread would mean that an expected pause did not take place.
    EXPECT_TRUE(session.console.pending_input().empty());
  }

  // With the pause flag 1 nothing waits and every page is listed; a window that shows no line
  // still gives every page its cleared screen and heading.
  TempFolder folder;
  write_spin_files("TEST", 4);
  write_line_text("TEST", plain_lines(56));
  Loaded session("N");
  // Set directly instead of through T. The window from 5 to 6 lies above the intensity .5 of the
  // plain lines, so no row passes.
  session.program.threshold1 = 5;
  session.program.threshold2 = 6;
  list_lines(session.program);
  const std::string screen = session.screen();
  EXPECT_TRUE(listed_lines(screen).empty());
  std::size_t headings = 0;
  for (std::size_t at = 0; (at = screen.find("\f\n" + kHeading, at)) != std::string::npos; ++at) ++headings;
  EXPECT_EQ(headings, 4u);
}

TEST(line_listing, a_transition_code_beyond_the_state_numbers_fails) {
  TempFolder folder;
  write_spin_files("TEST", 1);
  // 1E+30 fits single precision, so the load accepts it and the failure comes from L.
  write_line_text("TEST", {{" 1E+30 ", " 1 ", " 1 "}});
  Loaded session("N");
  EXPECT_THROW(list_lines(session.program), Failure);
}

TEST(line_listing, no_lines_before_any_load) {
  // No folder is needed, as nothing here is read or printed. With 0 lines there is no page and
  // hence no heading, unlike a loaded set whose window is empty.
  Session session("N");
  list_lines(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nReady to display spectrum lines.  To abort, hit 'Q' during pause message.\n\n"
            "\nDo you desire printed output? N\n"
            "\n 0 nuclei\n 0 spin functions\n 0 spectrum lines\n\n"
            "\nSum of intensities:  0.00000\n"
            "\n 0 lines have intensity > 0.00001\n"
            "\nPrinting of line intensities completed.\n");
}

TEST(line_listing, parameters_on_screen_and_printer) {
  TempFolder folder;
  write_spin_files("TEST", 3);
  write_line_text("TEST", plain_lines(15));
  Loaded session("Y");
  display_parameters(session.program);
  const std::string shifts =
      " #         ppm         Hz\n"
      "--         ---       ------\n"
      " 1        1.000      100.00\n"
      " 2        2.000      200.00\n"
      " 3        3.000      300.00\n";
  // J(s,t) = s + t/10 gives 1.20, 1.30 and 2.30, mirrored about the diagonal. The diagonal shows
  // dashes because the loaded matrix keeps the shifts in Hz there.
  const std::string couplings =
      " #        1         2         3    \n"
      "      --------- --------- ---------\n"
      " 1       ------      1.20      1.30\n"
      " 2         1.20    ------      2.30\n"
      " 3         1.30      2.30    ------\n";
  auto printed = [](std::string text) {
    // Moving on by 2 skips the pair just inserted; a smaller step would find the same newline
    // again without end.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\r\n");
    return text;
  };
  EXPECT_EQ(session.screen(),
            "\f\nSpectral parameters:\n\n\n"
            "\nDo you desire printed output? Y\n"
            "\f\nChemical shifts:\n"
            "\nSpectrometer frequency:  100  MHz\n\n\n" + shifts +
            "\f\nCoupling constants:\n\n" + couplings +
            "\nListing of parameters completed.\n");
  EXPECT_EQ(read_file("printer.prn"),
            printed("\n\nSpectral parameters and other input data for this data set:\n\n"
                    "\nChemical shift information:\n"
                    "\nSpectrometer frequency:  100  MHz\n\n\n" + shifts +
                    "\n\nCoupling constants:\n\n" + couplings));
}

}  // namespace
}  // namespace krv::listing
