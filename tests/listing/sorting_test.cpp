// sorting_test.cpp -- S: the order of the sorted table, and storing it in place of the line file
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failure.h"
#include "krv4.h"
#include "krv4_session.h"
#include "test_support.h"

namespace krv::listing {
namespace {

using test::lines_of;
using test::read_file;
using test::TempFolder;

// Checks what sort_lines leaves in the line table, on the screen and in the line file, and what
// retrieve_lines then brings back. The intensity of an entry serves as its tag, so an order can be
// compared as a plain list of numbers. Storing takes two yes answers, a table that is not empty,
// and a line file that is still the one the table was read from; the later tests break these
// conditions one at a time and compare the file before and after. Input scripts first answer
// read_data_set where a test calls it, then the questions of the sort.
const std::string kSortingText = "\f\nNow sorting lines from highest to lowest frequencies (NMR convention).\n\n";
// The text shown between the dots and the first question. It appears even for an empty table, so
// the checks below share it.
const std::string kStoreOffer =
    "Sorting completed.\n\n"
    "You now have the option of storing the sorted lines on the disk.  Note that\n"
    " this destroys the unsorted lines and reduces the precision!\n\n";

/// Entries told apart by their intensity, which serves as their name.
std::vector<SingleLineEntry> table_of(const std::vector<std::pair<float, float>>& frequency_and_tag) {
  std::vector<SingleLineEntry> entries;
  // The code is the same for each entry because the order must depend on frequency alone; the tag
  // in the intensity is what tells equal frequencies apart.
  for (auto [frequency, tag] : frequency_and_tag) entries.push_back({2.001f, frequency, tag});
  return entries;
}

std::vector<float> tags_of(const std::vector<SingleLineEntry>& entries) {
  std::vector<float> tags;
  for (const SingleLineEntry& entry : entries) tags.push_back(entry.intensity);
  return tags;
}

TEST(sorting, falling_frequency_with_the_tie_order_of_the_selection) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> table;  // frequency, tag
    std::vector<float> sorted;                    // the tags in the order S leaves
  };
  // Ties are not kept in table order. The expected orders are those of a selection that takes the
  // last of equal maxima and exchanges it with the front entry: A B C becomes C B A, then the last
  // of B and A is A, giving C A B, or tags 3, 1, 2. A stable sort would leave 1, 2, 3 and fail
  // here.
  const Case cases[] = {
      {"three equal frequencies A, B, C", {{10, 1}, {10, 2}, {10, 3}}, {3, 1, 2}},
      {"ties among other lines", {{-3, 1}, {10, 2}, {50, 3}, {10, 4}, {10, 5}}, {3, 5, 2, 4, 1}},
      {"already falling: no exchange", {{100, 1}, {5, 2}, {-3, 3}, {-20, 4}}, {1, 2, 3, 4}},
      {"rising: negative frequencies follow positive ones", {{-20, 1}, {-3, 2}, {5, 3}, {100, 4}}, {4, 3, 2, 1}},
      {"one line", {{7, 1}}, {1}},
      {"no lines", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The single N answers the question about storing; the table is put in place directly, so no
    // data set is read.
    Session session("N");
    session.program.lines.entries = table_of(c.table);
    // 42 is not the sum of any table above, so a sort that recomputed the sum would be noticed.
    session.program.lines.intensity_sum = 42;
    sort_lines(session.program);
    EXPECT_EQ(tags_of(session.program.lines.entries), c.sorted);
    EXPECT_EQ(session.program.lines.intensity_sum, 42);  // sorting leaves the sum alone
    // One dot per pass, none for fewer than two lines; the line end gives an empty line then.
    const std::string dots(c.table.size() > 1 ? c.table.size() - 1 : 0, '.');
    EXPECT_EQ(session.console.screen(), kSortingText + dots + "\n" + kStoreOffer + "\nPut sorted lines on disk? N\n");
  }
}

TEST(sorting, any_answer_but_yes_twice_leaves_the_line_file) {
  const std::string first = "\nPut sorted lines on disk? ";
  const std::string second = "\nAre you absolutely sure? ";
  struct Case {
    const char* script;
    std::string asked;  // the questions and answers as the screen shows them
  };
  // A key other than Y or N at the second question leads back to the first, not to the second
  // again. So YxN shows the first question twice, and the yes given before x no longer counts.
  const Case cases[] = {
      {"N", first + "N\n"},
      {"YN", first + "Y\n" + second + "N\n"},
      // Another key asks the first question again, without a beep, at either question.
      {"xN", first + "X\n" + first + "N\n"},
      {"YxN", first + "Y\n" + second + "X\n" + first + "N\n"},
      {"yn", first + "Y\n" + second + "N\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TempFolder folder;
    write_spin_files("TEST", 2);
    write_line_text("TEST", {{" 2.001 ", " 1 ", " .1 "}, {" 3.001 ", " 2 ", " .2 "},
                             {" 4.002 ", " 3 ", " .3 "}, {" 4.003 ", " 4 ", " .4 "}});
    const std::string before = read_file("TEST.lin");
    // Pauses wait here, so the script needs a Return after the load and another after the sort.
    // The first N answers the data set question of the load.
    Session session(std::string("N\n") + c.script + "\n", test::kPausesWait);
    read_data_set(session.program);
    const std::size_t start = session.console.screen().size();
    sort_lines(session.program);
    EXPECT_EQ(read_file("TEST.lin"), before);
    // The table is sorted whatever the answer; declining concerns the file alone.
    EXPECT_EQ(tags_of(session.program.lines.entries), (std::vector<float>{.4f, .3f, .2f, .1f}));
    // Nothing left over means that each scripted key was asked for, including the Return of the
    // last pause.
    EXPECT_TRUE(session.console.pending_input().empty());
    EXPECT_EQ(session.console.screen().substr(start), kSortingText + "...\n" + kStoreOffer + c.asked + kPause);
  }
}

TEST(sorting, storing_writes_the_single_precision_values_and_u_reads_them_back) {
  TempFolder folder;
  write_spin_files("TEST", 2);
  // Two lines share 30.2, and the last code has more digits than single precision holds. Together
  // they show the tie order and the loss of digits in the stored file.
  write_line_text("TEST", {{" 2.001 ", " 10 ", " .1 "},
                           {" 3.001 ", " 30.2 ", " .2 "},
                           {" 4.002 ", "-5 ", " .3 "},
                           {" 4.003000000026077 ", " 30.2 ", " .4 "}});
  // N keeps the data set name at the load; the two Y answers confirm the storing.
  Session session("NYY");
  read_data_set(session.program);
  const std::size_t start = session.console.screen().size();
  sort_lines(session.program);
  EXPECT_EQ(session.console.screen().substr(start),
            kSortingText + "...\n" + kStoreOffer +
                "\nPut sorted lines on disk? Y\n\nAre you absolutely sure? Y\n"
                "\nNow replacing unsorted lines with sorted lines!\n\n"
                "\nStorage of sorted lines completed.  Unsorted lines destroyed.\n\n");
  // 3·NL lines, each the single-precision value read, widened to double: the digits beyond
  // single precision show.
  EXPECT_EQ(lines_of("TEST.lin"), (std::vector<std::string>{
                                      " 4.002999782562256 ", " 30.20000076293945 ", " .4000000059604645 ",
                                      " 3.000999927520752 ", " 30.20000076293945 ", " .2000000029802322 ",
                                      " 2.000999927520752 ", " 10 ", " .1000000014901161 ",
                                      " 4.001999855041504 ", "-5 ", " .300000011920929 ",
                                  }));
  // This must be a copy, since retrieve_lines refills the same table.
  const std::vector<SingleLineEntry> sorted = session.program.lines.entries;
  retrieve_lines(session.program);
  ASSERT_EQ(session.program.lines.entries.size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Exact equality is intended: the stored digits are enough to give the same single-precision
    // value when read again, so storing a second time loses nothing more.
    EXPECT_EQ(session.program.lines.entries[i].code, sorted[i].code);
    EXPECT_EQ(session.program.lines.entries[i].frequency, sorted[i].frequency);
    EXPECT_EQ(session.program.lines.entries[i].intensity, sorted[i].intensity);
  }
}

TEST(sorting, u_after_a_sort_not_stored_gives_back_the_file_order) {
  TempFolder folder;
  write_spin_files("TEST", 2);
  write_line_text("TEST", {{" 2.001 ", " 1 ", " .1 "}, {" 3.001 ", " 2 ", " .2 "},
                           {" 4.002 ", " 3 ", " .3 "}, {" 4.003 ", " 4 ", " .4 "}});
  // The first N keeps the data set name and the second declines storing, so the file still has its
  // original order for U to read.
  Session session("NN");
  read_data_set(session.program);
  sort_lines(session.program);
  EXPECT_EQ(tags_of(session.program.lines.entries), (std::vector<float>{.4f, .3f, .2f, .1f}));
  // Reading the file again is what undoes the sort; the table itself holds no trace of the earlier
  // order.
  retrieve_lines(session.program);
  EXPECT_EQ(tags_of(session.program.lines.entries), (std::vector<float>{.1f, .2f, .3f, .4f}));
}

const std::vector<LineText> kFourLines = {{" 2.001 ", " 1 ", " .1 "}, {" 3.001 ", " 2 ", " .2 "},
                                         {" 4.002 ", " 3 ", " .3 "}, {" 4.003 ", " 4 ", " .4 "}};

TEST(sorting, no_lines_loaded_store_nothing) {
  // Before any R, or after one that failed, the table is empty: storing it would empty the file.
  for (const bool failed_read : {false, true}) {
    SCOPED_TRACE(failed_read ? "after a failed R" : "before any R");
    TempFolder folder;
    write_spin_files("TEST", 2);
    // Two spins call for four entries, so a line file with two makes the load fail after the name
    // has been settled.
    write_line_text("TEST", {kFourLines[0], kFourLines[1]});  // two of the four entries
    const std::string before = read_file("TEST.lin");
    Session session("NYY");
    if (failed_read) {
      EXPECT_THROW(read_data_set(session.program), Failure);
    } else {
      // In the other case the failed load uses up the N; taking it here leaves the same two Y
      // answers for the sort.
      session.program.console.read_key();  // the R answer, unused
    }
    sort_lines(session.program);
    EXPECT_EQ(read_file("TEST.lin"), before);
    EXPECT_TRUE(session.console.screen().ends_with(
        "\nPut sorted lines on disk? Y\n\nAre you absolutely sure? Y\n\nNo lines loaded: TEST.lin is left as it is.\n"))
        << session.console.screen();
  }
}

TEST(sorting, lines_are_stored_only_in_the_very_file_they_were_read_from) {
  struct Case {
    const char* what;
    std::string input;      // R and S answers, S last
    // A plain function pointer suffices because the lambdas capture nothing; what they need
    // reaches them through the session.
    void (*meanwhile)(Session&);  // after the first R, before S
    std::string stored_in;  // the line file S would write
  };
  // In the first case the new file has the same name and the same contents, and storing must still
  // be refused, so comparing contents would not be enough. In the second, OTHER has a line file
  // but no info file, so the load fails with OTHER as the current name while the table still holds
  // the lines of TEST. In the third, the table comes from OTHER and the name has gone back to
  // TEST.
  const Case cases[] = {
      {"another session's krv3 wrote a new line file", "NYY",
       [](Session&) {
         write_line_text("NEW", kFourLines);
         std::filesystem::rename("NEW.lin", "TEST.lin");
       },
       "TEST.lin"},
      {"an R of another data set failed", "NY" "OTHER\n" "YY",
       [](Session& session) { EXPECT_THROW(read_data_set(session.program), Failure); }, "OTHER.lin"},
      {"the lines are another data set's, and an R of this one failed", "NY" "OTHER\n" "Y" "TEST\n" "YY",
       [](Session& session) {
         write_spin_files("OTHER", 2);
         read_data_set(session.program);
         std::filesystem::remove("TEST.inf");
         EXPECT_THROW(read_data_set(session.program), Failure);
       },
       "TEST.lin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_spin_files("TEST", 2);
    write_line_text("TEST", kFourLines);
    write_line_text("OTHER", kFourLines);
    Session session(c.input);
    read_data_set(session.program);
    c.meanwhile(session);
    // Taken after the meanwhile step, because the first case replaces the file there.
    const std::string before = read_file(c.stored_in);
    const std::string reason = test::failure_text([&] { sort_lines(session.program); });
    // The refusal must name the file that would have been overwritten, which is not always the one
    // the lines came from.
    EXPECT_TRUE(reason.starts_with(c.stored_in + ": ")) << reason;
    EXPECT_EQ(read_file(c.stored_in), before);
  }
}

}  // namespace
}  // namespace krv::listing
