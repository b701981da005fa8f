// KRV1's basis functions: automatic generation, manual entry, XB, CB and the display offer.
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basis.h"
#include "dialogue.h"
#include "krv1.h"
#include "krv1_session.h"
#include "test_support.h"

namespace krv::setup {
namespace {

/// Function f as a string of a (alpha, +.5) and b (beta, -.5), spin 1 first; "?" for any other value.
std::string pattern(const SpinSystem& spins, int f) {
  std::string text;
  for (int s = 1; s <= spins.spin_count; ++s) {
    double m = spins.basis[f][s];
    text += m == 0.5 ? 'a' : m == -0.5 ? 'b' : '?';
  }
  return text;
}

std::vector<std::string> patterns(const SpinSystem& spins) {
  std::vector<std::string> all;
  for (int f = 1; f <= (1 << spins.spin_count); ++f) all.push_back(pattern(spins, f));
  return all;
}

SpinSystem generated(int spin_count) {
  SpinSystem spins;
  spins.spin_count = static_cast<std::int16_t>(spin_count);
  spins.function_count = static_cast<std::int16_t>(1 << spin_count);  // as NS leaves it
  generate_basis(spins);
  return spins;
}

// ---- automatic generation ---------------------------------------------------------------------

TEST(basis_generation, order_for_one_three_and_four_spins) {
  using Patterns = std::vector<std::string>;
  EXPECT_EQ(patterns(generated(1)), (Patterns{"a", "b"}));
  EXPECT_EQ(patterns(generated(3)), (Patterns{"aaa", "aab", "aba", "baa", "abb", "bab", "bba", "bbb"}));
  // Functions 6 to 11 are the sub-block with two beta spins.
  EXPECT_EQ(patterns(generated(4)), (Patterns{"aaaa", "aaab", "aaba", "abaa", "baaa", "aabb", "abab", "abba", "baab",
                                              "baba", "bbaa", "abbb", "babb", "bbab", "bbba", "bbbb"}));
}

TEST(basis_generation, seven_spins_at_the_sub_block_edges) {
  const SpinSystem spins = generated(7);
  struct Case {
    int f;
    const char* pattern;
  };
  const Case cases[] = {
      {1, "aaaaaaa"},   {2, "aaaaaab"},   {8, "baaaaaa"},   {9, "aaaaabb"},   {10, "aaaabab"},  {29, "bbaaaaa"},
      {30, "aaaabbb"},  {31, "aaababb"},  {64, "bbbaaaa"},  {65, "aaabbbb"},  {99, "bbbbaaa"},  {100, "aabbbbb"},
      {120, "bbbbbaa"}, {121, "abbbbbb"}, {127, "bbbbbba"}, {128, "bbbbbbb"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern(spins, c.f), c.pattern) << "function " << c.f;
}

TEST(basis_generation, every_pattern_once_alphabetical_in_each_sub_block) {
  for (int n = 1; n <= 7; ++n) {
    const SpinSystem spins = generated(n);
    // Pascal's triangle row n: the sub-block sizes.
    std::vector<int> size{1};
    for (int row = 1; row <= n; ++row) {
      std::vector<int> next(static_cast<std::size_t>(row) + 1, 1);
      for (int k = 1; k < row; ++k) next[k] = size[k - 1] + size[k];
      size = next;
    }
    int f = 1;
    for (int k = 0; k <= n; ++k) {
      EXPECT_EQ(spins.block_size[k], size[k]) << n << " spins, k = " << k;
      EXPECT_EQ(spins.block_fz[k], n / 2.0 - k) << n << " spins, k = " << k;
      std::string previous;
      for (int i = 0; i < size[k]; ++i, ++f) {
        const std::string p = pattern(spins, f);
        // C(n,k) distinct strings with k b's each, in strictly rising order: every pattern exactly once.
        EXPECT_EQ(std::count(p.begin(), p.end(), 'b'), k) << n << " spins, function " << f << " " << p;
        EXPECT_EQ(p.find('?'), std::string::npos) << n << " spins, function " << f;
        EXPECT_LT(previous, p) << n << " spins, function " << f;
        previous = p;
      }
    }
    EXPECT_EQ(f - 1, 1 << n);
  }
}

TEST(block_tables, fz_from_the_spin_count) {
  SpinSystem spins;
  spins.spin_count = 3;
  compute_block_tables(spins);
  EXPECT_EQ(spins.block_fz[0], 1.5);
  EXPECT_EQ(spins.block_fz[3], -1.5);
  EXPECT_EQ(spins.block_size[0], 1);
  EXPECT_EQ(spins.block_size[1], 3);
  EXPECT_EQ(spins.block_size[3], 1);
}

// ---- BA and XB --------------------------------------------------------------------------------

TEST(basis_command, one_spin_generated_and_displayed) {
  // The spin count is asked first; then generation, the display offer and two sub-blocks.
  Session session("1\n\nY\nYN\n\n\n", kPausesWait);
  set_up_basis(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\n\nEnter number of spins (nuclei): 1\n" + kPauseScreen +
                "\f\nReady to set up basis functions.\n\nAuto-generate? Y\n"
                "\f\nNow setting up basis functions.  Be patient!\n" +
                kPauseScreen +
                "\f\nDisplay basis functions? Y\n"
                "\nDo you desire printed output?  N\n\n"
                "\f\nZ-expectation value =  .5 \n\n #       Function\n--       --------\n  1      +\n" +
                kPauseScreen +
                "\f\nZ-expectation value = -.5 \n\n #       Function\n--       --------\n  2      -\n" +
                kPauseScreen + "\nBasis functions displayed.\n" + kPauseScreen);
  EXPECT_EQ(session.console.pending_input(), "");
  EXPECT_EQ(patterns(session.program.spins), (std::vector<std::string>{"a", "b"}));
}

TEST(basis_command, printed_copy_of_the_display) {
  TempFolder folder;
  Session session("YYY", kPausesSuppressed);
  session.program.spins.spin_count = 1;
  set_up_basis(session.program);
  EXPECT_EQ(read_file("printer.prn"),
            "\r\n\r\nThe spin basis functions:\r\n"
            "\r\nZ-expectation value =  .5 \r\n\r\n"
            "      #       Function\r\n     --       --------\r\n      1       +\r\n"
            "\r\nZ-expectation value = -.5 \r\n\r\n"
            "      #       Function\r\n     --       --------\r\n      2       -\r\n");
  EXPECT_EQ(session.program.printed_output, 1);
}

TEST(basis_display, pauses_every_fifteen_functions_and_after_each_sub_block) {
  Session session(std::string(15, '\n'), kPausesWait);  // 6 pauses inside sub-blocks, 8 at their ends, 1 at the end
  session.program.spins = generated(7);
  display_basis(session.program);
  EXPECT_EQ(session.console.pending_input(), "");

  // Per sub-block screen: the number of function lines before each pause. The closing pause
  // after "Basis functions displayed." stands on the last screen.
  const std::vector<std::vector<int>> expected = {{1}, {7}, {15, 6}, {15, 16, 4}, {15, 16, 4}, {15, 6}, {7}, {1, 0}};
  std::vector<std::vector<int>> seen;
  std::istringstream screens(session.console.screen());
  std::string screen;
  std::getline(screens, screen, '\f');  // before the first clear screen
  while (std::getline(screens, screen, '\f')) {
    std::vector<int> runs;
    int lines = 0;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) {
      const bool function_line = line.size() > 9 && std::isdigit(static_cast<unsigned char>(line[2])) &&
                                 line.find_first_not_of("+-", 9) == std::string::npos;
      if (function_line) ++lines;
      if (line == "Hit <Return> to continue.") {
        runs.push_back(lines);
        lines = 0;
      }
    }
    seen.push_back(runs);
  }
  EXPECT_EQ(seen, expected);

  // The sub-block with three beta spins holds functions 30 to 64: its first pause stands between 44 and 45.
  const std::string& text = session.console.screen();
  const auto at = text.find(kPauseScreen + " 45      ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at - 17, 9), " 44      ");
}


// ---- manual entry -----------------------------------------------------------------------------

TEST(manual_entry, two_spins_ask_only_the_sub_block_with_one_beta_spin) {
  // "a" beeps and writes the prompt again on the same line; "=" and "_" are the unshifted "+" and "-".
  Session session("N\n\na=_N\n-+n\n\n", kPausesWait);
  session.program.spins.spin_count = 2;
  set_up_basis(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nReady to set up basis functions.\n\nAuto-generate? N\n"
            "\f\nManual generation of basis functions.\n\n"
            "\nReady.\n\n"
            "It is recommended that you have these at hand on a pre-prepared list so that\n"
            "you won't make any monumental errors!\n\n"
            "Functions will be called for one at a time.  You will be given an opportunity\n"
            " to correct errors after each function.  If, for some reason, you find errors\n"
            "later, correct with the 'CB' command.\n\n\n"
            "Also note that you will be generating these starting with highest Fz and\n"
            "going to the lowest in descending order.\n\n" +
                kPauseScreen +
                "\nNote that the following two functions are never entered, since they are the\n"
                "same for all possible spin systems.\n\n\n"
                "#1:    Fz =  1     Function:  ++\n"
                "--" +
                kPauseScreen +
                "\nNow ready for manual entry:\n\n"
                "\f\nFunction number 2 \n\nFz =  0 \n\n"
                "Spin #1:  \aSpin #1:  +\nSpin #2:  -\n"
                "\nChange (re-enter) this function? N\n" +
                kPauseScreen +
                "\f\nFunction number 3 \n\nFz =  0 \n\n"
                "Spin #1:  -\nSpin #2:  +\n"
                "\nChange (re-enter) this function? N\n" +
                kPauseScreen + "\nEnd of entries for Fz =  0 \n" + "\nEnd of entries for all functions.\n" + kPauseScreen);
  EXPECT_EQ(session.console.pending_input(), "");
  const SpinSystem& spins = session.program.spins;
  EXPECT_EQ(patterns(spins), (std::vector<std::string>{"aa", "ab", "ba", "bb"}));
  EXPECT_EQ(spins.function_count, 4);
  EXPECT_EQ(spins.block_size[1], 2);
  EXPECT_EQ(spins.block_fz[2], -1);
}

TEST(manual_entry, wrong_fz_and_change_re_enter_the_same_function) {
  // Fz 1/2: aab aba baa. Fz -1/2: function 5 first as aab (sum 1/2, refused), then abb;
  // function 6 as bba, changed to bab; function 7 bba.
  Session session("N" "==_N" "=_=N" "_==N" "==_" "=__N" "__=Y" "_=_N" "__=N", kPausesSuppressed);
  session.program.spins.spin_count = 3;
  set_up_basis(session.program);
  EXPECT_EQ(patterns(session.program.spins),
            (std::vector<std::string>{"aaa", "aab", "aba", "baa", "abb", "bab", "bba", "bbb"}));
  const std::string& screen = session.console.screen();
  // Refused: beep, message, two empty lines, and the same function again on the same screen.
  EXPECT_NE(screen.find("Fz = -.5 \n\nSpin #1:  +\nSpin #2:  +\nSpin #3:  -\n"
                        "\aIllegal function--re-enter.\n\n\nSpin #1:  +\nSpin #2:  -\nSpin #3:  -\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Spin #3:  +\n\nChange (re-enter) this function? Y\nSpin #1:  -\n"), std::string::npos);
  EXPECT_NE(screen.find("\nEnd of entries for Fz =  .5 \n"), std::string::npos);
  EXPECT_NE(screen.find("\nEnd of entries for Fz = -.5 \n"), std::string::npos);
  EXPECT_EQ(session.console.pending_input(), "");
}

// ---- CB ---------------------------------------------------------------------------------------

TEST(basis_correction, alters_one_function_without_any_check) {
  // 5 is beyond the four functions; "x" beeps and writes nothing; the altered function breaks
  // its sub-block's Fz and stays; -3 ends the command like 0.
  Session session("5\n2\nx__-3\n", kPausesWait);
  session.console.add_input("\n");  // the closing pause
  session.program.spins = generated(2);
  correct_basis(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nBasis set correction or alteration:\n\n"
            "(To exit, hit <Return> for the function number.)\n\n"
            "\nEnter function number: 5\nIllegal index.  Try again!\n\n"
            "\nEnter function number: 2\nCurrent function: +-\n"
            "Altered function:  \a-\n-\n\n\n"
            "\nEnter function number: -3\n"
            "\nFunction alterations completed.\n" +
                kPauseScreen);
  EXPECT_EQ(patterns(session.program.spins), (std::vector<std::string>{"aa", "bb", "ba", "bb"}));
  EXPECT_EQ(session.program.spins.block_size[1], 2);
}

TEST(basis_correction, return_alone_ends) {
  Session session("\n", kPausesSuppressed);
  session.program.spins = generated(2);
  correct_basis(session.program);
  EXPECT_NE(session.console.screen().find("Enter function number: \n\nFunction alterations completed.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace krv::setup
