// reading_test.cpp -- RD: the levels, their Fz values and columns, the energy extremes and the
// transitions of a data set; the name question; failing reads that keep the tables loaded before
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_file.h"
#include "level_sets.h"
#include "test_support.h"

namespace krv::levels::test {
namespace {

using krv::test::TempFolder;
using krv::test::write_file;

/// Two spins, the middle sub-block listed rising: the extremes are not at the ends.
const Energies kTwoSpins = {{50}, {-20, 80}, {-60}};

// Levels are numbered through the sub-blocks in order: 1 is 50, 2 is -20, 3 is 80 and 4 is -60.
TEST(rd, reads_levels_fz_values_columns_and_transitions) {
  TempFolder folder;
  write_levels("TEST", kTwoSpins);
  // The intensity spells out the level pair, for example 2.1 for upper 2 and lower 1, so an
  // intensity attached to the wrong transition shows up.
  write_lines("TEST", all_transitions(kTwoSpins, [](int u, int l) { return u + l / 10.0; }));
  Session session("N\n", krv::test::kPausesWait);
  session.run("RD");

  EXPECT_EQ(session.console.screen(),
            "\f\nReady for relevant information from the disk.\n\nDo you need to specify the data set name? N\n"
            "\nNow reading in needed information.\n\n\n"
            "Reading in file TEST.inf\nReading in file TEST.1\nReading in file TEST.2\nReading in file TEST.3\n"
            "Reading in file TEST.lin\n\nPreliminary reading finished.\n\nHit <Return> to continue.\n");
  const LevelTables& tables = session.program.levels;
  EXPECT_EQ(tables.spin_count, 2);
  EXPECT_EQ(tables.function_count, 4);
  // The tables count levels from 1, so the four values start one place after the beginning.
  EXPECT_EQ((std::vector<float>(tables.energy.begin() + 1, tables.energy.begin() + 5)),
            (std::vector<float>{50, -20, 80, -60}));
  EXPECT_EQ((std::vector<float>(tables.fz.begin() + 1, tables.fz.begin() + 5)), (std::vector<float>{1, 0, 0, -1}));
  // The m levels of a sub-block sit at j × 640 / (m + 1), rounded: 320 for a single level, and 213
  // and 427 for two.
  EXPECT_EQ((std::vector<int>(tables.column.begin() + 1, tables.column.begin() + 5)),
            (std::vector<int>{320, 213, 427, 320}));
  // The maximum belongs to level 3, in the middle sub-block, so taking the first and last levels
  // as extremes would give 50 here.
  EXPECT_EQ(tables.energy_maximum, 80);
  EXPECT_EQ(tables.energy_minimum, -60);
  EXPECT_EQ(tables.fz_top, 1);
  EXPECT_EQ(tables.fz_bottom, -1);
  EXPECT_EQ(tables.transition_count, 4);
  // A transition lists the level from the code's decimals first and the one from its integer part
  // second: code 2.001 becomes {1, 2}.
  const std::vector<Transition> expected = {
      {1, 2, 2.1f}, {1, 3, 3.1f}, {2, 4, 4.2f}, {3, 4, 4.3f}};
  EXPECT_EQ(tables.transitions, expected);
}

TEST(rd, energy_extremes_whatever_the_order_of_the_eigenvalues) {
  struct Case {
    const char* order;
    std::vector<double> middle;
  };
  const Case cases[] = {{"rising", {-5, 0, 5}}, {"falling", {5, 0, -5}}, {"mixed", {0, 5, -5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    TempFolder folder;
    // Three spins, every level below zero; the extremes lie in the middle sub-blocks.
    Energies energies = {{1}, c.middle, {c.middle[2] * 2, c.middle[0] * 2, c.middle[1] * 2}, {-1}};
    // With every level negative, a maximum search started from 0 would wrongly report 0. In the
    // rising case the third sub-block is 10, -10, 0 and becomes -90, -110, -100, which holds both
    // extremes.
    for (auto& block : energies) {
      for (double& e : block) e -= 100;
    }
    write_data_set("TEST", energies);
    Session session("N");
    session.run("RD");
    EXPECT_EQ(session.program.levels.energy_maximum, -90);
    EXPECT_EQ(session.program.levels.energy_minimum, -110);
  }
}

// Sub-blocks of 1, 4, 6, 4 and 1 levels give 4 + 24 + 24 + 4 = 56 transitions. Level numbers reach
// two digits here, so the three decimals of the code are put to use.
TEST(rd, transition_codes_decode_to_their_two_levels) {
  TempFolder folder;
  const Energies four_spins = ladder(4);  // 16 levels, 56 transitions
  std::vector<LineEntry> lines = all_transitions(four_spins, [](int, int) { return 0.5; });
  ASSERT_EQ(lines.size(), 56u);
  lines[0].code = 5.012;
  // Cutting .0119999 after three decimals would give level 11; the reader has to arrive at 12.
  lines[1].code = 7.0119999;  // a fraction stored slightly low
  write_levels("TEST", four_spins);
  write_lines("TEST", lines);
  Session session("N");
  session.run("RD");
  const std::vector<Transition>& read = session.program.levels.transitions;
  ASSERT_EQ(read.size(), 56u);
  // Levels 5 and 12 lie in sub-blocks 2 and 4, which are not neighbours, and the transition is
  // still read as its code says.
  EXPECT_EQ(read[0], (Transition{12, 5, 0.5f}));
  EXPECT_EQ(read[1], (Transition{12, 7, 0.5f}));
  EXPECT_EQ(read[55], (Transition{15, 16, 0.5f}));
}

// A key other than Y or N clears the screen and shows the heading again with the question. After
// Y, the name is read up to Return and stays as the session's data set name.
TEST(rd, asks_for_the_name_until_y_or_n) {
  TempFolder folder;
  write_data_set("OTHER", kTwoSpins);
  Session session("xYOTHER\n");
  session.run("RD");
  EXPECT_EQ(session.program.data_set_name, "OTHER");
  EXPECT_EQ(session.program.levels.function_count, 4);
  const std::string question =
      "\f\nReady for relevant information from the disk.\n\nDo you need to specify the data set name? ";
  EXPECT_TRUE(session.console.screen().starts_with(question + "X\n" + question + "Y\n\nEnter data set name:  OTHER\n"
                                                   "\nNow reading in needed information.\n"))
      << session.console.screen();
  EXPECT_EQ(session.console.screen().find('\a'), std::string::npos);  // a wrong key does not beep
}

// ---- failing reads ----------------------------------------------------------------------------

/// One way of spoiling data set BAD, which starts as a copy of the good two-spin set.
struct Spoiling {
  const char* what;
  // A plain function pointer lets the table below be constexpr and lets the test recognise one
  // case by comparing addresses.
  void (*spoil)();
};

// The count promises two eigenvalues, but the file ends after the first.
void cut_sub_block_short() { write_file("BAD.2", " 2 \r\n-20 \r\n"); }
// Sub-blocks of 1, 2 and 1 levels call for 2 + 2 = 4 transitions; this file holds three.
void cut_line_file_short() { write_lines("BAD", {{2.001, 0, 1}, {3.001, 0, 1}, {4.002, 0, 1}}); }
void remove_sub_block() { std::filesystem::remove("BAD.3"); }
void remove_info_file() { std::filesystem::remove("BAD.inf"); }
void remove_line_file() { std::filesystem::remove("BAD.lin"); }
// The sizes add up to 256 and the Fz values run from 4 to -4, so the file is consistent in itself
// and the number of spins is the reason to refuse it.
void eight_spins() {
  DataWriter out{"BAD.inf"};
  out.write_number(8);
  out.write_number(256);
  for (int size : {1, 8, 28, 56, 70, 56, 28, 8, 1}) out.write_number(size);
  for (int k = 0; k <= 8; ++k) out.write_number(4.0 - k);
  out.commit();
}
// The file announces 3 levels where the info file gives 2 for this sub-block.
void sub_block_of_another_size() { write_file("BAD.2", " 3 \r\n-20 \r\n 80 \r\n 90 \r\n"); }
// Keeps the expected four entries, so the count is right and the fault is level 9 in a set of four
// levels.
void level_beyond_the_function_count() { write_lines("BAD", {{2.001, 0, 1}, {3.001, 0, 1}, {4.002, 0, 1}, {9.003, 0, 1}}); }
// The value fits a double but not a float, so it must be refused when it is narrowed for the
// energy table.
void value_beyond_single_precision() { write_file("BAD.1", " 1 \r\n 1D+60 \r\n"); }

constexpr Spoiling kSpoilings[] = {
    {"a sub-block file cut short", cut_sub_block_short},
    {"a line file shorter than its count", cut_line_file_short},
    {"a missing sub-block file", remove_sub_block},
    {"a missing info file", remove_info_file},
    {"a missing line file", remove_line_file},
    {"eight spins", eight_spins},
    {"a sub-block file of another size than the info file's", sub_block_of_another_size},
    {"a transition code naming a level beyond NF", level_beyond_the_function_count},
    {"an eigenvalue beyond the single-precision range", value_beyond_single_precision},
};

TEST(rd, a_failing_read_ends_in_the_trap_and_keeps_the_tables_loaded_before) {
  for (const Spoiling& spoiling : kSpoilings) {
    SCOPED_TRACE(spoiling.what);
    // A new folder for each case keeps one spoiled file from affecting the next.
    TempFolder folder;
    // Three spins give 8 levels against the 4 of BAD, so tables overwritten even in part would
    // differ from the reference.
    write_data_set("TEST", ladder(3));
    write_data_set("BAD", kTwoSpins);
    spoiling.spoil();

    // Reads the good set alone; its tables and diagram are what the other session must still have
    // after the failed read.
    Session reference("N");
    reference.run("RD");

    // RD of the good set, RD of the spoiled one, then the energy-level diagram.
    Session session("RDN" "RDYBAD\n" "EN " "QT");
    testing::internal::CaptureStderr();
    run_krv6(session.program);
    const std::string reason = testing::internal::GetCapturedStderr();
    const std::string& screen = session.console.screen();
    EXPECT_NE(screen.find("Enter data set name:  BAD\n"), std::string::npos);
    EXPECT_NE(screen.find("\f\nError encountered!  Did you read in all needed files?\n"), std::string::npos) << screen;
    EXPECT_TRUE(reason.starts_with("krv6: BAD.")) << reason;
    // The last name on the screen is therefore the third sub-block's, followed directly by the
    // trap's form feed.
    if (spoiling.spoil == remove_line_file) {  // the line file is opened before its name is shown
      EXPECT_NE(screen.find("Reading in file BAD.3\n" + std::string("\f")), std::string::npos) << screen;
    }
    // Compares the complete tables, so a read has to finish without failure before it replaces
    // what was loaded.
    EXPECT_TRUE(session.program.levels == reference.program.levels);

    // The blank is the key that ends the diagram, like the one after EN in the script above.
    reference.console.add_input(" ");
    reference.run("EN");
    EXPECT_TRUE(session.program.screen == reference.program.screen);
  }
}

}  // namespace
}  // namespace krv::levels::test
