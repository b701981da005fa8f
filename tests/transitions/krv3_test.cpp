// krv3_test.cpp -- KRV3 on data sets written in a temporary folder: the line file against known
// spectra and invariants, the console text, the hand-over, and the error trap
#include "krv3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dialogue.h"
#include "handover.h"
#include "line_file.h"
#include "reference_systems.h"
#include "test_support.h"

namespace krv::transitions {
namespace {

namespace fs = std::filesystem;
using test::lines_of;
using test::read_file;
using test::ReferenceSystem;
using test::TempFolder;
using test::write_file;

// ---- running KRV3 and reading its line file ------------------------------------------------------

using Outcome = test::HandoverOutcome;

/// Runs KRV3 on the data set `name` until it hands over.
Outcome run(const std::string& name, std::int16_t pause_flag = 1, const std::string& input = "") {
  return test::run_until_handover(input, [&](Console& console, const Transfer& transfer) {
    run_krv3(console, Handover{pause_flag, 1, name}, transfer);
  });
}

/// `system` diagonalised as data set "SET", then KRV3's line file of it.
std::vector<LineEntryOf<double>> line_file_of(const ReferenceSystem& system) {
  test::write_diagonalised_data_set("SET", system);
  const Outcome r = run("SET");
  EXPECT_EQ(r.handed_over_to, "krv4") << r.err;
  return test::read_line_entries("SET.lin");
}

struct Line {
  double frequency, intensity;
};

/// The lines with intensity, those of equal frequency (to 1e-9 Hz) added, by rising frequency.
std::vector<Line> visible_lines(const std::vector<LineEntryOf<double>>& entries) {
  std::vector<Line> lines;
  for (const auto& e : entries) {
    if (e.intensity > 1e-9) lines.push_back({e.frequency, e.intensity});
  }
  std::sort(lines.begin(), lines.end(), [](const Line& x, const Line& y) { return x.frequency < y.frequency; });
  std::vector<Line> merged;
  for (const Line& line : lines) {
    if (!merged.empty() && std::abs(merged.back().frequency - line.frequency) < 1e-9) {
      merged.back().intensity += line.intensity;
    } else {
      merged.push_back(line);
    }
  }
  return merged;
}

// ---- known spectra ----------------------------------------------------------------------------

TEST(krv3_spectra, one_spin_gives_one_line_of_intensity_one) {
  TempFolder folder;
  test::write_diagonalised_data_set("ONE", test::one_spin());
  const Outcome r = run("ONE");
  EXPECT_EQ(r.handed_over_to, "krv4");
  // The code 2 + 1/1000 carries the single-precision rounding of the fraction in its last digits.
  EXPECT_EQ(lines_of("ONE.lin"), (std::vector<std::string>{" 2.001000000047497 ", " 250 ", " 1 "}));
}

TEST(krv3_spectra, uncoupled_spins_give_a_line_of_equal_intensity_per_spin_flip) {
  TempFolder folder;
  const auto two = line_file_of(test::uncoupled({100, 50}));
  ASSERT_EQ(two.size(), 4u);
  const double expected_frequency[] = {50, 100, 100, 50};
  for (std::size_t e = 0; e < two.size(); ++e) {
    EXPECT_EQ(two[e].frequency, expected_frequency[e]) << "entry " << e;
    EXPECT_EQ(two[e].intensity, 0.5) << "entry " << e;
  }

  // Three spins: 3 + 9 + 3 entries; of the middle nine, three join functions that differ in two
  // spins and have no intensity.
  test::write_diagonalised_data_set("THREE", test::uncoupled({300, 200, 100}));
  const Outcome r = run("THREE");
  const auto three = test::read_line_entries("THREE.lin");
  ASSERT_EQ(three.size(), 15u);
  int allowed = 0;
  for (std::size_t e = 0; e < three.size(); ++e) {
    const bool middle_pair = e >= 3 && e < 12;
    if (three[e].intensity == 0.25) {
      ++allowed;
      EXPECT_TRUE(three[e].frequency == 300 || three[e].frequency == 200 || three[e].frequency == 100)
          << "entry " << e << " at " << three[e].frequency << " Hz";
    } else {
      EXPECT_EQ(three[e].intensity, 0.0) << "entry " << e;
      EXPECT_TRUE(middle_pair) << "entry " << e;
    }
  }
  EXPECT_EQ(allowed, 12);
  EXPECT_NE(r.screen.find("Calc:  Fz = .5 to Fz = 1.5 ( 3 TRANSITIONS).\n"
                          "Calc:  Fz =-.5 to Fz = .5 ( 9 TRANSITIONS).\n"
                          "Calc:  Fz =-1.5 to Fz =-.5 ( 3 TRANSITIONS).\n"),
            std::string::npos)
      << r.screen;
}

TEST(krv3_spectra, ab_quartet_matches_the_closed_form) {
  // Strong and weak coupling, a negative coupling, and two equivalent spins (outer lines vanish).
  const ReferenceSystem cases[] = {test::ab(),
                                   test::ab_quartet(120, 80, 12),
                                   test::ab_quartet(105, 95, 15),
                                   test::ab_quartet(120, 80, -12),
                                   test::ab_quartet(300, 100, 4),
                                   test::ab_quartet(100, 100, 7)};
  const auto by_frequency = [](const auto& x, const auto& y) { return x.frequency < y.frequency; };
  for (const ReferenceSystem& c : cases) {
    const double nu_a = c.shift_hz[0], nu_b = c.shift_hz[1], j = c.coupling(1, 2);
    // Lines at nu0 +- D/2 +- J/2 with relative intensities 1 -+ J/D; the four add up to 2.
    const double nu0 = (nu_a + nu_b) / 2;
    const double d = std::hypot(nu_a - nu_b, j);
    std::vector<Line> expected;
    for (int sd : {1, -1}) {
      for (int sj : {1, -1}) expected.push_back({nu0 + sd * d / 2 + sj * j / 2, 0.5 * (1 - sd * sj * j / d)});
    }
    std::sort(expected.begin(), expected.end(), by_frequency);

    // The signs of the eigenvectors must not matter; one of the two choices leaves the eigenvector
    // matrix of the middle sub-block unsymmetric, so that reading it transposed would show.
    for (auto signs : {test::VectorSigns::as_solved, test::VectorSigns::even_vectors_negated}) {
      const bool negated = signs == test::VectorSigns::even_vectors_negated;
      SCOPED_TRACE(testing::Message() << "nu " << nu_a << ", " << nu_b << " Hz, J " << j << " Hz"
                                      << (negated ? ", eigenvector 2 negated" : ""));
      TempFolder folder;
      test::write_diagonalised_data_set("AB", c, signs);
      run("AB");
      std::vector<LineEntryOf<double>> lines = test::read_line_entries("AB.lin");
      ASSERT_EQ(lines.size(), 4u);
      std::sort(lines.begin(), lines.end(), by_frequency);
      for (std::size_t e = 0; e < 4; ++e) {
        EXPECT_NEAR(lines[e].frequency, expected[e].frequency, 1e-9) << "line " << e;
        EXPECT_NEAR(lines[e].intensity, expected[e].intensity, 1e-9) << "line " << e;
      }
    }
  }
}

TEST(krv3_spectra, ab2_shows_nine_lines_one_of_them_at_the_a_shift) {
  // The states with the two B spins in their singlet see no coupling to A: they give one line at
  // exactly the A shift and no line to or from any other state.
  TempFolder folder;
  const ReferenceSystem ab2 = test::ab2();
  const auto entries = line_file_of(ab2);
  ASSERT_EQ(entries.size(), 15u);
  const std::vector<Line> lines = visible_lines(entries);
  EXPECT_EQ(lines.size(), 9u);
  const auto at_a = std::count_if(lines.begin(), lines.end(),
                                  [&](const Line& line) { return std::abs(line.frequency - ab2.shift_hz[0]) < 1e-9; });
  EXPECT_EQ(at_a, 1);
}

TEST(krv3_spectra, a2b2_is_symmetric_about_its_centre) {
  // Turning every spin over and exchanging A with B maps the system onto itself with the shifts
  // mirrored about their mean.
  TempFolder folder;
  const ReferenceSystem a2b2 = test::a2b2();
  const double centre = (a2b2.shift_hz[0] + a2b2.shift_hz[2]) / 2;
  const std::vector<Line> lines = visible_lines(line_file_of(a2b2));
  ASSERT_GE(lines.size(), 4u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& mirror = lines[lines.size() - 1 - i];
    EXPECT_NEAR(lines[i].frequency - centre, centre - mirror.frequency, 1e-9) << "line " << i;
    EXPECT_NEAR(lines[i].intensity, mirror.intensity, 1e-9) << "line " << i;
  }
}

TEST(krv3_spectra, entries_follow_the_pair_order_and_intensities_add_up_to_the_spin_count) {
  std::vector<ReferenceSystem> systems = test::reference_systems();
  systems.push_back(test::uncoupled({300, 200, 100}));
  systems.push_back(test::uncoupled({700, 600, 500, 400, 300, 200, 100}));
  for (const ReferenceSystem& system : systems) {
    SCOPED_TRACE(system.name);
    TempFolder folder;
    test::write_diagonalised_data_set("SET", system);
    const Outcome r = run("SET");
    ASSERT_EQ(r.handed_over_to, "krv4") << r.err;
    // For k = 2..N+1, each state l of sub-block k-1 with each state u of sub-block k; frequency
    // and intensity from the eigenvectors stored.
    const auto entries = test::read_line_entries("SET.lin");
    test::expect_reference_spectrum(entries, system);
    EXPECT_NE(r.screen.find(" " + std::to_string(entries.size()) + " transitions calculated and listed.\n"),
              std::string::npos);
  }
}

// ---- console, hand-over ---------------------------------------------------------------------------

TEST(krv3_run, console_text_of_a_two_spin_run) {
  TempFolder folder;
  test::write_diagonalised_data_set("TWO", test::uncoupled({100, 50}));
  const Outcome r = run("TWO", 0, "\n\n");
  EXPECT_EQ(r.handed_over_to, "krv4");
  EXPECT_EQ(r.pending_input, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.screen,
            "\f\nLoading file:  TWO.0\n\n"
            "File now loaded.\n\n"
            "\nSetting up file TWO.lin\n\n"
            "Calc:  Fz = 0 to Fz = 1 ( 2 TRANSITIONS).\n"
            "Calc:  Fz =-1 to Fz = 0 ( 2 TRANSITIONS).\n"
            "\nTotal of intensities:  2 \n"
            " 4 transitions calculated and listed.\n"
            "\nCalculation of frequencies and intensities finished.\n\n"
            "\nHit <Return> to continue.\n"
            "\f\nThe following files are saved:\n\n"
            "    TWO.0\n    TWO.inf\n    TWO.lin\n    TWO.1\n    TWO.2\n    TWO.3\n"
            "\nReady to exit to final display routines.\n"
            "\nHit <Return> to continue.\n");
}

TEST(krv3_run, replaces_the_line_file_whole_and_hands_over_unchanged_values) {
  TempFolder folder;
  test::write_diagonalised_data_set("TWO", test::uncoupled({100, 50}));
  // An older, longer line file of the same name: nothing of it may survive.
  write_file("TWO.lin", std::string(200, 'x') + "\r\n");
  write_file("scratch.nmr", " 0 \r\n 0 \r\nOTHER\r\n");
  const Outcome r = run("TWO");
  EXPECT_EQ(r.handed_over_to, "krv4");
  EXPECT_EQ(lines_of("TWO.lin").size(), 12u);
  EXPECT_EQ(read_file("scratch.nmr"), " 1 \r\n 1 \r\nTWO\r\n");
}

// ---- error trap -----------------------------------------------------------------------------

std::set<std::string> folder_listing() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

TEST(krv3_trap, a_failure_keeps_the_old_line_file_and_returns_to_krv1) {
  using test::replace_line;
  // ABX: sub-blocks of 1, 3, 3 and 1 functions. The parameter file's line 0 is N; its last four
  // lines are the sub-block sizes.
  const test::Damage cases[] = {
      {"no parameter file", [] { fs::remove("SET.0"); }, "SET.0: No such file or directory"},
      {"spin count 0", [] { replace_line("SET.0", 0, " 0 "); }, "SET.0: spin count 0 outside 1..7"},
      {"spin count 8", [] { replace_line("SET.0", 0, " 8 "); }, "SET.0: spin count 8 outside 1..7"},
      {"sub-block sizes not adding up to 2^N", [] { replace_line("SET.0", lines_of("SET.0").size() - 1, " 2 "); },
       "SET.0: sub-block sizes add up to 9 instead of 8 basis functions"},
      {"sub-block size too large", [] { replace_line("SET.0", lines_of("SET.0").size() - 2, " 36 "); },
       "SET.0: sub-block size 36 is not a whole number from 0 to 35"},
      {"no file for sub-block 3", [] { fs::remove("SET.3"); }, "SET.3: No such file or directory"},
      {"sub-block 2 larger than the parameter file says", [] { replace_line("SET.2", 0, " 4 "); },
       "SET.2: sub-block of 4 functions; the parameter file gives 3"},
      {"sub-block 4 ends before its eigenvalue", [] { test::cut_after_line("SET.4", 1); },
       "SET.4: end of file before a value"},
      {"sub-block 3 ends inside an eigenvector", [] { test::cut_after_line("SET.3", 8); },
       "SET.3: end of file before a value"},
      {"an eigenvalue that is not a number", [] { replace_line("SET.2", 2, "abc"); }, "SET.2: not a number: abc"},
      // Huge values are numbers, but what is formed from them overflows: no INF or NaN may reach
      // the line file.
      {"an eigenvector component of 1D+308", [] { replace_line("SET.2", 4, " 1D+308 "); },
       "intensity: arithmetic overflow"},
      {"eigenvalues of 1D+308 and -1D+308",
       [] {
         replace_line("SET.1", 1, " 1D+308 ");
         replace_line("SET.2", 1, "-1D+308 ");
       },
       "transition frequency: arithmetic overflow"},
  };
  const std::string old_lines = " 2.001 \r\n 10 \r\n 1 \r\n";
  const std::string handover = " 0 \r\n 1 \r\nSET\r\n";
  for (const test::Damage& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    test::write_diagonalised_data_set("SET", test::abx());
    write_file("SET.lin", old_lines);
    write_file("scratch.nmr", handover);
    c.apply();
    const std::set<std::string> files_before = folder_listing();

    const Outcome r = run("SET", 0, "\n");

    EXPECT_EQ(r.handed_over_to, "krv1");
    EXPECT_EQ(r.pending_input, "");
    test::expect_error_trap(r.screen, r.err, {.trap = test::kKrv3Trap, .reason = c.reason, .pause_waits = true});
    EXPECT_EQ(read_file("SET.lin"), old_lines);
    EXPECT_EQ(read_file("scratch.nmr"), handover);
    EXPECT_EQ(folder_listing(), files_before);  // no temporary left behind
  }
}

}  // namespace
}  // namespace krv::transitions
