// hamiltonian_test.cpp -- HA's sub-block and info files, the matrix elements, and HD's display
#include "hamiltonian.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "data_file.h"
#include "data_set.h"
#include "failure.h"
#include "krv1.h"
#include "krv1_session.h"
#include "number_form.h"
#include "parameter_file.h"
#include "sub_block_file.h"
#include "test_support.h"

namespace krv::setup {
namespace {

/// A spin system of the test's own, shifts in Hz, for elements worked out by hand.
SpinSystem spins_in_hz(const std::vector<double>& shift_hz, const std::vector<test::Coupling>& couplings = {}) {
  return krv1_spins(ReferenceSystem{"", 100, shift_hz, couplings});
}

double binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  double c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

/// The parameter file of `spins` as they stand, the shifts in Hz from the coupling matrix's
/// diagonal: the data set stored, so that HA takes the answer "Y".
void write_stored(const SpinSystem& spins, const std::string& data_set) {
  ParameterSet set;
  set.spin_count = spins.spin_count;
  set.spectrometer_mhz = spins.spectrometer_mhz;
  for (int i = 1; i <= spins.spin_count; ++i) {
    set.shift_ppm[i] = spins.shift_ppm[i];
    set.shift_hz[i] = spins.coupling_hz[i][i];
    for (int j = i + 1; j <= spins.spin_count; ++j) set.coupling_hz[i][j] = spins.coupling_hz[i][j];
  }
  set.basis = spins.basis;
  set.block_size = spins.block_size;
  write_parameter_file(parameter_file(data_set), set);
}

/// HA with the answer "Y": the files of `spins` under the data-set name `data_set`, stored before.
void store(const SpinSystem& spins, const std::string& data_set) {
  write_stored(spins, data_set);
  Session session("Y\n", {.pause_flag = 0, .data_set = data_set});
  session.program.spins = spins;
  store_hamiltonian(session.program);
}

// ---- HA -------------------------------------------------------------------------------------

TEST(store_hamiltonian, two_spin_system_saves_first_and_writes_exact_files) {
  // The shifts in Hz are put in place by the save.
  TempFolder folder;
  Session session("N" "AB\n" "\n" "\n", {.pause_flag = 0, .data_set = "TEST"});
  session.program.spins = krv1_spins(test::ab(), ShiftsInHz::not_yet_set);
  store_hamiltonian(session.program);

  EXPECT_EQ(read_file("AB.1"), " 1 \r\n 151.75 \r\n");
  EXPECT_EQ(read_file("AB.2"), " 2 \r\n-51.75 \r\n 48.25 \r\n 3.5 \r\n");
  EXPECT_EQ(read_file("AB.3"), " 1 \r\n-148.25 \r\n");
  EXPECT_EQ(read_file("AB.inf"), " 2 \r\n 4 \r\n 1 \r\n 2 \r\n 1 \r\n 1 \r\n 0 \r\n-1 \r\n");
  EXPECT_EQ(session.console.screen(),
            "\f\nNow ready to calculate and store the NMR spin Hamiltonian.\n\n"
            "This will be stored in several sectors to insure compatibility with the\n"
            " following routines and to save space.\n\n"
            "Have the parameters and basis functions been stored or recalled? N\n"
            "\f\nReady to save parameters and basis functions on disk.\n\n"
            "Enter data set name:  AB\n"
            "Data saved in file:  AB.0\n\n"
            "Spectral parameters and basis functions saved.\n\n"
            "Data set name:  AB\n"
            "Data file name: AB.0\n"
            "\nHit <Return> to continue.\n"
            "\f\nNow generating Hamiltonian and writing elements of each subblock on to disk.\n\n"
            "Sub-block for Fz =  1 \n"
            "Sub-block for Fz =  0 \n"
            "Sub-block for Fz = -1 \n\n"
            "Hamiltonian stored.  Now storing other useful information.\n\n"
            "This routine completed.\n"
            "\nHit <Return> to continue.\n");
  EXPECT_TRUE(session.console.pending_input().empty());
}

TEST(store_hamiltonian, a_spin_system_other_than_the_stored_one_is_saved_first) {
  // After XS and XR of the two-spin system, what changed decides whether "Y" is taken: HA
  // computes with the spin system shown, never with shifts in Hz left over from before.
  struct Case {
    const char* what;
    void (*change)(Krv1&);
    bool saved_first;
  };
  const Case cases[] = {
      {"nothing", [](Krv1&) {}, false},
      {"a shift corrected", [](Krv1& krv1) { krv1.spins.shift_ppm[1] = 7.60; }, true},
      {"the frequency changed", [](Krv1& krv1) { krv1.spins.spectrometer_mhz = 400; }, true},
      {"a coupling corrected", [](Krv1& krv1) { krv1.spins.coupling_hz[1][2] = krv1.spins.coupling_hz[2][1] = -3; },
       true},
      {"a basis function changed", [](Krv1& krv1) { std::swap(krv1.spins.basis[2], krv1.spins.basis[3]); }, true},
      {"no parameter file", [](Krv1&) { std::filesystem::remove("AB.0"); }, true},
      {"another data set named", [](Krv1& krv1) { krv1.data_set_name = "OTHER"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Session session(std::string("AB\n" "AB\n" "Y") + (c.saved_first ? "AB\n" : ""), kPausesSuppressed);
    session.program.spins = krv1_spins(test::ab(), ShiftsInHz::not_yet_set);
    save_data_set(session.program);
    read_data_set(session.program);
    c.change(session.program);
    const std::size_t start = session.console.screen().size();
    store_hamiltonian(session.program);

    const std::string screen = session.console.screen().substr(start);
    const std::string stored_or_recalled = "Have the parameters and basis functions been stored or recalled? Y\n";
    const std::string said = stored_or_recalled + "The spin system is not the one stored in " +
                             parameter_file(c.what == std::string("another data set named") ? "OTHER" : "AB") +
                             ": it is saved first.\n\f\nReady to save parameters";
    EXPECT_EQ(screen.find(said) != std::string::npos, c.saved_first) << screen;
    EXPECT_NE(screen.find(stored_or_recalled + (c.saved_first ? "The" : "\f\nNow generating")), std::string::npos);
    EXPECT_TRUE(session.console.pending_input().empty());
    // Sub-block 1, both spins alpha: half of each shift in Hz, and a quarter of the coupling.
    const SpinSystem& spins = session.program.spins;
    BlockMatrix h{};
    ASSERT_EQ(read_hamiltonian_block(sub_block_file("AB", 1), h, 1), 1);
    EXPECT_DOUBLE_EQ(h[1][1], (spins.shift_ppm[1] + spins.shift_ppm[2]) * spins.spectrometer_mhz / 2 +
                                  spins.coupling_hz[1][2] / 4);
  }
}

TEST(store_hamiltonian, one_spin_gives_two_single_function_sub_blocks) {
  TempFolder folder;
  store(spins_in_hz({-30}), "ONE");  // a negative shift: the alpha function lies lower
  EXPECT_EQ(lines_of("ONE.inf"), (std::vector<std::string>{" 1 ", " 2 ", " 1 ", " 1 ", " .5 ", "-.5 "}));
  EXPECT_EQ(lines_of("ONE.1"), (std::vector<std::string>{" 1 ", "-15 "}));
  EXPECT_EQ(lines_of("ONE.2"), (std::vector<std::string>{" 1 ", " 15 "}));
}

TEST(store_hamiltonian, seven_spin_sub_blocks_keep_size_and_trace_invariants) {
  // Counting basis functions gives each sub-block's sums in closed form: spin s is alpha in
  // C(n-1,k) of the C(n,k) functions with k beta spins; a pair s,t has equal z-components in
  // C(n-2,k) + C(n-2,k-2) and opposite ones in 2 C(n-2,k-1); two functions differ in exactly
  // the pair s,t in C(n-2,k-1) ways.
  TempFolder folder;
  const SpinSystem spins = krv1_spins(test::seven_strongly_coupled());
  store(spins, "SEVEN");
  const int n = 7;
  double shift_total = 0, coupling_total = 0;
  for (int s = 1; s <= n; ++s) {
    shift_total += spins.coupling_hz[s][s];
    for (int t = s + 1; t <= n; ++t) coupling_total += spins.coupling_hz[s][t];
  }
  int diagonal_values = 0, off_diagonal_values = 0;
  for (int b = 1; b <= n + 1; ++b) {
    SCOPED_TRACE("sub-block " + std::to_string(b));
    const int k = b - 1;
    DataReader in(sub_block_file("SEVEN", b));
    const int size = in.read_integer();
    ASSERT_EQ(size, binomial(n, k));
    double trace = 0, off_diagonal_sum = 0;
    for (int i = 0; i < size; ++i, ++diagonal_values) trace += in.read_number();
    for (int i = 0; i < size * (size - 1) / 2; ++i, ++off_diagonal_values) off_diagonal_sum += in.read_number();
    EXPECT_TRUE(in.at_end());
    const double fz_sum = (binomial(n - 1, k) - binomial(n - 1, k - 1)) / 2;
    const double zz_sum = (binomial(n - 2, k) + binomial(n - 2, k - 2) - 2 * binomial(n - 2, k - 1)) / 4;
    EXPECT_NEAR(trace, shift_total * fz_sum + coupling_total * zz_sum, 1e-9);
    EXPECT_NEAR(off_diagonal_sum, coupling_total / 2 * binomial(n - 2, k - 1), 1e-9);
  }
  EXPECT_EQ(diagonal_values, 128);
  EXPECT_EQ(off_diagonal_values, 1652);
  EXPECT_EQ(lines_of("SEVEN.inf").size(), 2u + 8 + 8);
}

TEST(store_hamiltonian, sub_blocks_of_the_reference_systems) {
  // Every element, in the order of the file, against the tests' own Hamiltonian builder.
  for (const ReferenceSystem& system : test::reference_systems()) {
    SCOPED_TRACE(system.name);
    TempFolder folder;
    store(krv1_spins(system), "REF");
    for (int b = 1; b <= system.spins() + 1; ++b) {
      const test::Block expected = test::hamiltonian_block(system, b);
      BlockMatrix h{};
      ASSERT_EQ(read_hamiltonian_block(sub_block_file("REF", b), h, 1), expected.size) << "sub-block " << b;
      for (int i = 1; i <= expected.size; ++i) {
        for (int k = i; k <= expected.size; ++k) {
          EXPECT_NEAR(h[i][k], expected.h[i][k], 1e-12) << "sub-block " << b << ", H(" << i << "," << k << ")";
        }
      }
    }
  }
}

TEST(store_hamiltonian, without_basis_functions_writes_empty_sub_blocks) {
  // Such a spin system has no parameter file that reads back: HA saves it first whatever the
  // answer, asking the frequency that XS needs.
  TempFolder folder;
  Session session("Y" "100\n" "BARE\n", kPausesSuppressed);
  session.program.spins.spin_count = 2;  // NS entered, BA never run
  session.program.spins.function_count = 4;
  store_hamiltonian(session.program);
  EXPECT_TRUE(session.console.pending_input().empty());
  for (int b = 1; b <= 3; ++b) EXPECT_EQ(read_file(sub_block_file("BARE", b)), " 0 \r\n") << "sub-block " << b;
  EXPECT_EQ(lines_of("BARE.inf"), (std::vector<std::string>{" 2 ", " 4 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 "}));
}

// ---- matrix elements ------------------------------------------------------------------------

TEST(hamiltonian_elements, three_spin_elements) {
  // Functions: 1 aaa; 2 aab, 3 aba, 4 baa; 5 abb, 6 bab, 7 bba; 8 bbb.
  const SpinSystem spins = spins_in_hz({100, 250, -400}, {{1, 2, 7}, {1, 3, -3}, {2, 3, 11}});
  struct Element {
    int i, j;
    double hz;
  };
  const Element elements[] = {
      // Diagonal: the shifts times the z-components, then each coupling times their product.
      {1, 1, -25 + 3.75},   // aaa: .5(100 + 250 - 400) + (7 - 3 + 11) / 4
      {2, 2, 375 - 0.25},   // aab: .5(100 + 250 + 400) + (7 + 3 - 11) / 4
      {3, 3, -275 - 5.25},  // aba: .5(100 - 250 - 400) + (-7 - 3 - 11) / 4
      {4, 4, -125 + 1.75},  // baa: .5(-100 + 250 - 400) + (-7 + 3 + 11) / 4
      {8, 8, 25 + 3.75},    // bbb: .5(-100 - 250 + 400) + (7 - 3 + 11) / 4
      // Off the diagonal: half the coupling of the one exchanged pair, else nothing.
      {2, 3, 5.5},   // aab, aba: spins 2 and 3 exchanged, J(2,3) / 2
      {2, 4, -1.5},  // aab, baa: spins 1 and 3
      {3, 4, 3.5},   // aba, baa: spins 1 and 2
      {5, 6, 3.5},   // abb, bab
      {5, 7, -1.5},  // abb, bba
      {6, 7, 5.5},   // bab, bba
      {1, 8, 0},     // three spins differ
      {2, 5, 0},     // one spin differs
  };
  for (const Element& e : elements) {
    const double h = e.i == e.j ? diagonal_element(spins, e.i) : off_diagonal_element(spins, e.i, e.j);
    EXPECT_DOUBLE_EQ(h, e.hz) << "H(" << e.i << "," << e.j << ")";
  }
}

TEST(hamiltonian_elements, four_spin_double_exchange_vanishes) {
  // aabb (6) and bbaa (11) differ in all four spins; abab (7) and abba (8) in exactly two.
  const SpinSystem spins =
      spins_in_hz({0, 0, 0, 0}, {{1, 2, 1}, {1, 3, 2}, {1, 4, 3}, {2, 3, 4}, {2, 4, 5}, {3, 4, 6}});
  EXPECT_EQ(off_diagonal_element(spins, 6, 11), 0);
  EXPECT_EQ(off_diagonal_element(spins, 7, 8), 3);  // spins 3 and 4: J(3,4) = 6
}

TEST(hamiltonian_elements, overflow_is_a_failure) {
  const SpinSystem spins = spins_in_hz({1.7e308, 1.7e308, 1.7e308});
  EXPECT_THROW(diagonal_element(spins, 1), Failure);
}

// ---- HD -------------------------------------------------------------------------------------

TEST(display_hamiltonian, two_spin_sub_block_on_screen) {
  TempFolder folder;
  const SpinSystem spins = krv1_spins(test::ab());
  store(spins, "AB");
  Session session("Y" "N" "\n" "2\n" "\n" "0\n" "\n", {.pause_flag = 0, .data_set = "AB"});
  session.program.spins = spins;
  display_hamiltonian(session.program);
  EXPECT_EQ(session.console.screen(),
            "\f\nRoutine to display Hamiltonian.  Note that this is destroyed after 'XC' has\n"
            " been executed.\n\n"
            "Has the Hamiltonian been generated? Y\n"
            "\nDo you desire printed output?  N\n\n"
            "\f\nThis will be read out by sub-blocks with the diagonal elements followed by the\n"
            "off-diagonal elements.\n\n"
            "You have 3 sub-blocks numbered from 1 to 3 \n\n"
            "\nHit <Return> to continue.\n"
            "\f\nEnter sub-block # (exit with <Return>): 2\n"
            "\f\nSub-block number 2 \n\n"
            "Func         2         3     \n"
            "----     --------  --------  \n"
            "   2      -51.750     3.500\n"
            "   3        3.500    48.250\n"
            "\nHit <Return> to continue.\n"
            "\f\nEnter sub-block # (exit with <Return>): 0\n"
            "\nRoutine completed.\n\n"
            "\nHit <Return> to continue.\n");
  EXPECT_TRUE(session.console.pending_input().empty());
}

TEST(display_hamiltonian, refuses_sub_blocks_outside_the_system_with_a_beep) {
  TempFolder folder;
  Session session("Y" "N" "\n" "9\n" "-1\n" "5\n" "0\n" "\n", {.pause_flag = 0, .data_set = "TEST"});
  session.program.spins = krv1_spins(test::abx());
  display_hamiltonian(session.program);
  const std::string& screen = session.console.screen();
  EXPECT_NE(screen.find("You have 4 sub-blocks numbered from 1 to 4 \n"), std::string::npos);
  const std::string prompt = "Enter sub-block # (exit with <Return>): ";
  EXPECT_NE(screen.find("\f\n" + prompt + "9\n\a" + prompt + "-1\n\a" + prompt + "5\n\a" + prompt + "0\n"
                        "\nRoutine completed.\n"),
            std::string::npos)
      << screen;
}

/// The function numbers of every heading row, in the order shown.
std::vector<int> heading_numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Func", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    for (int number; fields >> number;) numbers.push_back(number);
  }
  return numbers;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(display_hamiltonian, seven_spin_sub_blocks_in_screens_of_seven_columns) {
  TempFolder folder;
  const SpinSystem spins = krv1_spins(test::seven_strongly_coupled());
  store(spins, "SEVEN");
  struct Case {
    int sub_block, first_function, size, screens;
  };
  const Case cases[] = {{4, 30, 35, 5}, {3, 9, 21, 3}, {2, 2, 7, 1}, {8, 128, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sub-block " + std::to_string(c.sub_block));
    std::string script = "Y" "N" "\n" + std::to_string(c.sub_block) + "\n" + std::string(c.screens, '\n') + "0\n\n";
    Session session(script, {.pause_flag = 0, .data_set = "SEVEN"});
    session.program.spins = spins;
    display_hamiltonian(session.program);
    const std::string& screen = session.console.screen();
    EXPECT_EQ(count(screen, "Sub-block number" + general_form(c.sub_block) + "\n"), c.screens);
    std::vector<int> expected(c.size);
    for (int i = 0; i < c.size; ++i) expected[i] = c.first_function + i;
    EXPECT_EQ(heading_numbers(screen), expected);
    EXPECT_TRUE(session.console.pending_input().empty());
  }
}

TEST(display_hamiltonian, printed_copy_marks_continued_screens) {
  TempFolder folder;
  const SpinSystem spins = krv1_spins(test::seven_strongly_coupled());
  store(spins, "SEVEN");
  Session session("Y" "Y" "\n" "4\n" "\n\n\n\n\n" "0\n\n", {.pause_flag = 0, .data_set = "SEVEN"});
  session.program.spins = spins;
  display_hamiltonian(session.program);
  const std::string printed = read_file("printer.prn");
  EXPECT_EQ(printed.rfind("\r\nThe Hamiltonian sub-matrices:\r\n\r\n\r\n\r\nSub-block number 4 \r\n\r\nFunc", 0), 0u)
      << printed.substr(0, 120);
  EXPECT_EQ(count(printed, "\r\n\r\nSub-block number 4 (continued)\r\n\r\nFunc"), 4);
  EXPECT_EQ(heading_numbers(printed).size(), 35u);
  EXPECT_EQ(count(printed, "\r\n  64"), 5);  // the last row of every screen
}

TEST(display_hamiltonian, unreadable_sub_block_file_is_a_failure) {
  TempFolder folder;
  write_file("BAD.2", " 40 \r\n");  // more functions than any sub-block of seven spins
  write_file("BAD.3", " 3 \r\n 1 \r\n 2 \r\n");  // ends before its elements
  for (const char* sub_block : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("sub-block ") + sub_block);
    Session session(std::string("Y" "N" "\n") + sub_block + "\n", {.pause_flag = 0, .data_set = "BAD"});
    session.program.spins = krv1_spins(test::abx());
    EXPECT_THROW(display_hamiltonian(session.program), Failure);
  }
}

}  // namespace
}  // namespace krv::setup
