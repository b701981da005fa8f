// single_lines_test.cpp -- C, single lines by number and by state pair, and V, the eigenvalues
// and eigenvectors of a sub-block
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"
#include "krv4.h"
#include "krv4_session.h"
#include "number_form.h"
#include "test_support.h"

namespace krv::listing {
namespace {

using test::read_file;
using test::TempFolder;
using test::write_file;

// Drives display_line and display_sub_block with scripted keystrokes and compares the text they
// leave on an in-memory console, and for V also the printer file, with exact strings. A test
// enters a temporary folder, writes a small data set there, loads it through read_data_set and
// then lets the command read the rest of the script, so that order matters. The expected line
// numbers and state pairs follow from the order in which write_three_spin_set adds its entries. A
// refused number shows as a beep and a new question, while a sub-block file that does not fit ends
// in a Failure.
const std::string kSubCommand = "\f\nSub-command (N, T, or Q):  ";

/// Three spins with the 15 lines in the order KRV3 writes them: entry e joins states l < u of
/// neighbouring sub-blocks, its code as KRV3 forms it, frequency 10·e Hz, intensity .25.
void write_three_spin_set() {
  write_spin_files("TEST", 3);
  // Sub-blocks of 1, 3, 3 and 1 states start at states 1, 1 + 1 = 2, 2 + 3 = 5 and 5 + 3 = 8, so
  // the two arrays must be changed together.
  const int first[] = {1, 2, 5, 8};  // first state of sub-blocks 1..4
  const int size[] = {1, 3, 3, 1};
  std::vector<LineText> entries;
  // Neighbouring sub-blocks give 1·3 + 3·3 + 3·1 = 15 entries, with the lower state in the outer
  // loop. Entries 1 to 3 are 2 > 1, 3 > 1 and 4 > 1, and entry 4 is 5 > 2. The tests below count
  // on these numbers, so another loop order would change what they expect.
  for (int k = 1; k < 4; ++k) {
    for (int i = 0; i < size[k - 1]; ++i) {
      for (int j = 0; j < size[k]; ++j) {
        // The entry being built is not in the vector yet, hence the + 1: the fourth one finds size
        // 3 and gets 40 Hz.
        const std::string frequency = general_form(10 * (static_cast<int>(entries.size()) + 1));
        entries.push_back({general_form(encode_transition_code(first[k] + j, first[k - 1] + i)), frequency, " .25 "});
      }
    }
  }
  write_line_text("TEST", entries);
}

/// A session with TEST loaded; screen() is what followed the load.
struct Loaded : Session {
  // The leading N turns down the question for a new data set name, so TEST is loaded and the given
  // input begins with the first key the command under test reads. The mark has to come after the
  // load, or the load's own messages would count as part of screen().
  explicit Loaded(std::string input) : Session("N" + std::move(input)) {
    read_data_set(program);
    mark_screen();
  }
};

// ---- C ----------------------------------------------------------------------------------------

TEST(single_lines, c_by_line_number) {
  TempFolder folder;
  write_three_spin_set();
  // N picks the choice by line number. With 15 lines loaded, 16 is just past the end and -1 lies
  // below the range; both are refused, the empty entry leads back to the submenu, and Q leaves it.
  Loaded session("N4\n16\n-1\n\nQ");
  display_line(session.program);
  EXPECT_EQ(session.screen(),
            "\f\nRoutine to display particular lines.\n\n"
            "Note that values are not rounded off in this routine--you are not getting\n"
            " results in a tabular form!\n\n"
            "Submenu of three commands:\n\n"
            "    'N'--Display by current line number.\n"
            "    'T'--Select by transition indices.\n"
            "    'Q'--Exit from this routine.\n" +
                kSubCommand + "N\n" +
                "\f\nPrinting individual lines.  To exit, hit <Return>.\n\n"
                "\nEnter line number: 4\nTransition:  5 > 2 \nFrequency = 40 \nIntensity = .25 \n"
                "\nEnter line number: 16\n\aIllegal value!  Try again!\n"
                "\nEnter line number: -1\n\aIllegal value!  Try again!\n"
                "\nEnter line number: \n" +
                kSubCommand + "Q\n");
}

TEST(single_lines, c_by_state_pair) {
  TempFolder folder;
  write_three_spin_set();
  Loaded session("T" "2\n5\n" "5\n2\n" "9\n" "1\n9\n3\n" "1\n8\n" "4\n4\n" "\n" "Q");
  display_line(session.program);
  const std::string screen = session.screen();
  const std::string line4 = "\nLine number: 4 \nFrequency = 40 \nIntensity = .25 \n\n";
  const std::string expected =
      kSubCommand + "T\n" +
      "\f\nExamine lines by transition numbers.\n\n"
      "Enter the individual functions numbers as requested.  Terminate by entering\n"
      " a <Return> for either.  Order of entry is unimportant.\n\n"
      "\f\n"
      "\nEnter index #1: 2\nEnter index #2: 5\n" + line4 +
      "\nEnter index #1: 5\nEnter index #2: 2\n" + line4 +
      "\nEnter index #1: 9\n\aIllegal index!  Try again!\n"
      // A refused second index asks for it alone again.
      "\nEnter index #1: 1\nEnter index #2: 9\n\aIllegal index!  Try again!\nEnter index #2: 3\n"
      "\nLine number: 2 \nFrequency = 20 \nIntensity = .25 \n\n"
      // States of sub-blocks that are not neighbours, and a state with itself.
      "\nEnter index #1: 1\nEnter index #2: 8\n\aNo such transition!\n"
      "\nEnter index #1: 4\nEnter index #2: 4\n\aNo such transition!\n"
      "\nEnter index #1: \n" +
      kSubCommand + "Q\n";
  // Without this check a missing prompt would make substr below throw on npos instead of failing
  // the test with a clear message. The comparison starts at the first prompt because the
  // introduction is covered by the previous test.
  ASSERT_NE(screen.find(kSubCommand), std::string::npos);
  EXPECT_EQ(screen.substr(screen.find(kSubCommand)), expected);
}

TEST(single_lines, c_by_state_pair_refuses_every_index_before_any_load) {
  // A plain Session is used because Loaded would read the files. With nothing loaded there are no
  // states, so even index 1, valid in the loaded set, must be refused.
  Session session("T" "1\n-1\n\n" "Q");
  display_line(session.program);
  const std::string& screen = session.console.screen();
  EXPECT_NE(screen.find("\f\n\nEnter index #1: 1\n\aIllegal index!  Try again!\n"
                        "\nEnter index #1: -1\n\aIllegal index!  Try again!\n"
                        "\nEnter index #1: \n" + kSubCommand + "Q\n"),
            std::string::npos)
      << screen;
}

// ---- V ----------------------------------------------------------------------------------------

const std::string kSubBlockIntro =
    "\f\nRoutine to display particular sub-block of eigenvalues and eigenvectors.\n\n"
    "Possible sub-blocks: 1 to 4 \n\n"
    "\nDo you desire printed output? ";
const std::string kSubBlockPrompt = "Enter sub-block number (exit with <Return>): ";

TEST(single_lines, v_for_one_function_sub_blocks) {
  TempFolder folder;
  write_three_spin_set();
  write_file("TEST.1", " 1 \r\n 151.75 \r\n");  // no component: it is 1
  write_file("TEST.4", " 1 \r\n-148.25 \r\n");
  // N declines printed output. The set has four sub-blocks, so 5 and -1 are refused. Sub-block 4
  // is headed by function 8, the state's number in the whole set and not its position in the
  // block.
  Loaded session("N" "5\n" "-1\n" "1\n" "4\n" "\n");
  display_sub_block(session.program);
  const std::string rule = "----     --------  \n";
  const std::string footer = "         --------  \nE-vals:";
  EXPECT_EQ(session.screen(),
            kSubBlockIntro + "N\n" +
            kSubBlockPrompt + "5\n\n\aIllegal value!  Try again!\n" +
            kSubBlockPrompt + "-1\n\n\aIllegal value!  Try again!\n" +
            kSubBlockPrompt + "1\n\n" +
            "\f\nSub-block number 1 \n\nFunc         1     \n" + rule + "+++      1.000000\n" + footer + "    151.75\n" +
            "\f\n" + kSubBlockPrompt + "4\n\n" +
            "\f\nSub-block number 4 \n\nFunc         8     \n" + rule + "---      1.000000\n" + footer + "   -148.25\n" +
            "\f\n" + kSubBlockPrompt + "\n\n");
}

TEST(single_lines, v_for_eight_functions_shows_two_group_pages) {
  TempFolder folder;
  write_spin_files("TEST", 3, {0, 8, 0, 0});  // all eight basis functions in sub-block 2
  // Sub-block 2 has no occupied neighbour, which gives 0·8 + 8·0 + 0·0 = 0 lines, so an empty line
  // file matches the info file.
  write_line_text("TEST", {});
  // Component i of eigenvector j is i/10 + j/100; eigenvalue j is 100·j - .5.
  std::string block = " 8 \r\n";
  // The file holds the size, then the eigenvalues, then the components one eigenvector after
  // another. Swapping the two loops below would transpose the matrix, which the distinct values
  // would reveal: component 2 of vector 1 is .21, component 1 of vector 2 is .12.
  for (int j = 1; j <= 8; ++j) block += general_form(100 * j - 0.5) + "\r\n";
  for (int j = 1; j <= 8; ++j) {
    for (int i = 1; i <= 8; ++i) block += general_form(i / 10.0 + j / 100.0) + "\r\n";
  }
  write_file("TEST.2", block);
  Loaded session("Y" "2\n" "\n");
  display_sub_block(session.program);

  const std::string labels[] = {"+++", "++-", "+-+", "-++", "+--", "-+-", "--+", "---"};
  std::string first_page =
      "\f\nSub-block number 2 \n\n"
      "Func         1         2         3         4         5         6         7     \n"
      "----     --------  --------  --------  --------  --------  --------  --------  \n";
  std::string second_page = "\f\nSub-block number 2 \n\nFunc         8     \n----     --------  \n";
  // A page has room for seven eigenvectors, so the eighth goes on a page of its own with the row
  // labels repeated. Row 3 reads 0.310000 to 0.370000 on the first page and 0.380000 on the
  // second.
  for (int i = 1; i <= 8; ++i) {
    first_page += labels[i - 1] + "    ";
    for (int j = 1; j <= 7; ++j) first_page += "  0." + std::to_string(i) + std::to_string(j) + "0000";
    first_page += "\n";
    second_page += labels[i - 1] + "      0." + std::to_string(i) + "80000\n";
  }
  first_page +=
      "         --------  --------  --------  --------  --------  --------  --------  \n"
      "E-vals:     99.50    199.50    299.50    399.50    499.50    599.50    699.50\n";
  second_page += "         --------  \nE-vals:    799.50\n";
  EXPECT_EQ(session.screen(), kSubBlockIntro + "Y\n" + kSubBlockPrompt + "2\n\n" + first_page + second_page + "\f\n" +
                                  kSubBlockPrompt + "\n\n");

  // The printer gets each page with one more empty line in place of the clear screen, and the
  // sub-block number of every page after the first followed by "(continued)".
  auto printed = [](const std::string& page) {
    // Dropping the form feed and putting a line end in its place leaves two line ends before the
    // heading.
    std::string text = "\n" + page.substr(1);
    // Stepping by 2 moves past the pair just written; a step of 1 would find the same line feed
    // again and never end.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\r\n");
    return text;
  };
  std::string continued = printed(second_page);
  // The first match is the heading, since it precedes the table. The pattern already contains the
  // carriage return, so this must come after the conversion by printed().
  continued.replace(continued.find(" 2 \r\n"), 5, " 2 (continued)\r\n");
  EXPECT_EQ(read_file("printer.prn"),
            "\r\nEigenvalues and eigenvectors:\r\n\r\n" + printed(first_page) + continued);
}

TEST(single_lines, v_refuses_a_sub_block_file_that_does_not_fit) {
  struct Case {
    const char* what;
    const char* file;
  };
  // The data set gives sub-block 2 three states, so a fitting file has the size, 3 eigenvalues and
  // 9 components. The second case stops after 5 of those 12 values; the third is complete for size
  // 2 but disagrees with the data set.
  const Case cases[] = {
      {"missing", nullptr},
      {"shorter than its size announces", " 3 \r\n 1 \r\n 2 \r\n 3 \r\n 1 \r\n 0 \r\n"},
      {"a size other than the data set's", " 2 \r\n 1 \r\n 2 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n"},
      {"a size above 35", " 36 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_three_spin_set();
    // A null pointer stands for the file not being written, which differs from an empty file.
    if (c.file) write_file("TEST.2", c.file);
    Loaded session("N2\n");
    EXPECT_THROW(display_sub_block(session.program), Failure);
  }
}

}  // namespace
}  // namespace krv::listing
