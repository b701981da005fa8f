// krv3_test.cpp -- KRV3 on data sets written in a temporary folder: the line file against known
// spectra and invariants, the console text, the hand-over, and the error trap
#include "krv3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "data_file.h"
#include "data_set.h"
#include "handover.h"
#include "test_support.h"

namespace krv::transitions {
namespace {

namespace fs = std::filesystem;
using test::lines_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

// ---- data sets ------------------------------------------------------------------------------

/// A spin system: shifts in Hz and couplings J(s,t) in Hz for s < t (spins counted from 1).
struct SpinSystem {
  std::vector<double> shift_hz;
  struct Coupling {
    int s, t;
    double hz;
  };
  std::vector<Coupling> couplings;

  int spins() const { return static_cast<int>(shift_hz.size()); }
  double coupling(int s, int t) const {
    for (const auto& c : couplings) {
      if ((c.s == s && c.t == t) || (c.s == t && c.t == s)) return c.hz;
    }
    return 0;
  }
};

/// Every shift distinct and every pair coupled: no eigenvector is a unit vector.
SpinSystem coupled_system(int n) {
  SpinSystem system;
  for (int s = 1; s <= n; ++s) system.shift_hz.push_back(400.0 - 37.5 * s + 3.0 * s * s);
  for (int s = 1; s < n; ++s) {
    for (int t = s + 1; t <= n; ++t) system.couplings.push_back({s, t, 2.0 + 1.5 * s - 0.7 * t});
  }
  return system;
}

/// Eigenvalues in non-increasing order and unit eigenvectors (vectors[j][a]: component a of
/// eigenvector j) of a symmetric matrix, by cyclic Jacobi rotations: a reference independent of
/// the suite's own solver.
struct Eigensystem {
  std::vector<double> values;
  std::vector<std::vector<double>> vectors;
};

Eigensystem jacobi(std::vector<std::vector<double>> a) {
  const std::size_t m = a.size();
  std::vector<std::vector<double>> v(m, std::vector<double>(m, 0.0));
  for (std::size_t i = 0; i < m; ++i) v[i][i] = 1;
  double norm = 0;
  for (const auto& row : a) {
    for (double x : row) norm += x * x;
  }
  for (int sweep = 0;; ++sweep) {
    double off = 0;
    for (std::size_t p = 0; p < m; ++p) {
      for (std::size_t q = p + 1; q < m; ++q) off += a[p][q] * a[p][q];
    }
    if (off <= 1e-32 * norm) break;
    if (sweep == 60) {
      ADD_FAILURE() << "Jacobi rotations did not converge";
      break;
    }
    for (std::size_t p = 0; p < m; ++p) {
      for (std::size_t q = p + 1; q < m; ++q) {
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1);
        const double s = t * c;
        for (std::size_t k = 0; k < m; ++k) {
          const double kp = a[k][p], kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = s * kp + c * kq;
        }
        for (std::size_t k = 0; k < m; ++k) {
          const double pk = a[p][k], qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = s * pk + c * qk;
        }
        for (std::size_t k = 0; k < m; ++k) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = c * kp - s * kq;
          v[k][q] = s * kp + c * kq;
        }
      }
    }
  }
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&a](std::size_t x, std::size_t y) { return a[x][x] > a[y][y]; });
  Eigensystem result;
  for (std::size_t j : order) {
    result.values.push_back(a[j][j]);
    std::vector<double> vector(m);
    for (std::size_t k = 0; k < m; ++k) vector[k] = v[k][j];
    result.vectors.push_back(vector);
  }
  return result;
}

/// What the test knows of a written data set: sub-block sizes and the eigenvalue of each state.
struct DataSet {
  int spins = 0;
  std::vector<int> block_size;  // [b-1] for sub-block b
  std::vector<double> energy;   // [state number - 1], Hz
};

/// Writes the parameter file and the sub-block files as KRV1 and KRV2 leave them: basis functions
/// sub-block by sub-block (b-1 beta spins in sub-block b), Hamiltonian in Hz (shifts times Fz of
/// each spin, couplings times the product of the two), each sub-block diagonalised. An
/// eigenvector's sign is free: `negate_even_vectors` turns eigenvectors 2, 4, .. round.
DataSet write_data_set(const std::string& name, const SpinSystem& system, bool negate_even_vectors = false) {
  const int n = system.spins();
  std::vector<std::vector<std::vector<double>>> blocks(n + 1);  // per sub-block: functions x spins
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    std::vector<double> function(n);
    for (int s = 0; s < n; ++s) function[s] = (mask >> s & 1u) ? -0.5 : 0.5;
    blocks[std::popcount(mask)].push_back(function);
  }

  DataWriter parameters{parameter_file(name)};
  parameters.write_number(n);
  parameters.write_number(100.0);
  for (int s = 1; s <= n; ++s) {
    parameters.write_number(system.shift_hz[s - 1] / 100.0);
    parameters.write_number(system.shift_hz[s - 1]);
  }
  for (int s = 1; s < n; ++s) {
    for (int t = s + 1; t <= n; ++t) parameters.write_number(system.coupling(s, t));
  }
  for (const auto& block : blocks) {
    for (const auto& function : block) {
      for (double m : function) parameters.write_number(m);
    }
  }
  for (const auto& block : blocks) parameters.write_number(static_cast<double>(block.size()));
  parameters.commit();

  DataSet data_set;
  data_set.spins = n;
  for (int b = 1; b <= n + 1; ++b) {
    const auto& functions = blocks[b - 1];
    const std::size_t m = functions.size();
    std::vector<std::vector<double>> h(m, std::vector<double>(m, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
      for (int s = 1; s <= n; ++s) h[i][i] += system.shift_hz[s - 1] * functions[i][s - 1];
      for (int s = 1; s < n; ++s) {
        for (int t = s + 1; t <= n; ++t) h[i][i] += system.coupling(s, t) * functions[i][s - 1] * functions[i][t - 1];
      }
      for (std::size_t j = i + 1; j < m; ++j) {
        std::vector<int> differing;
        for (int s = 1; s <= n; ++s) {
          if (functions[i][s - 1] != functions[j][s - 1]) differing.push_back(s);
        }
        if (differing.size() == 2) h[i][j] = h[j][i] = system.coupling(differing[0], differing[1]) * 0.5;
      }
    }
    const Eigensystem solved = jacobi(h);
    DataWriter out{sub_block_file(name, b)};
    out.write_number(static_cast<int>(m));
    for (double e : solved.values) out.write_number(e);
    if (m > 1) {
      for (std::size_t j = 0; j < m; ++j) {
        const double sign = negate_even_vectors && j % 2 == 1 ? -1.0 : 1.0;
        for (double component : solved.vectors[j]) out.write_number(sign * component);
      }
    }
    out.commit();
    data_set.block_size.push_back(static_cast<int>(m));
    data_set.energy.insert(data_set.energy.end(), solved.values.begin(), solved.values.end());
  }
  return data_set;
}

// ---- running KRV3 and reading its line file ------------------------------------------------------

using Outcome = test::HandoverOutcome;

/// Runs KRV3 on the data set `name` until it hands over.
Outcome run(const std::string& name, std::int16_t pause_flag = 1, const std::string& input = "") {
  return test::run_until_handover(input, [&](Console& console, const Transfer& transfer) {
    run_krv3(console, Handover{pause_flag, 1, name}, transfer);
  });
}

struct Entry {
  double code = 0;
  double frequency = 0;
  double intensity = 0;
  int upper = 0;  // u and l recovered from the code as the readers of the line file do
  int lower = 0;
};

std::vector<Entry> read_line_file(const std::string& name) {
  DataReader in(line_file(name));
  std::vector<Entry> entries;
  while (!in.at_end()) {
    Entry e;
    e.code = in.read_number();
    e.frequency = in.read_number();
    e.intensity = in.read_number();
    e.upper = static_cast<int>(e.code);
    e.lower = static_cast<int>((e.code - e.upper) * 1000 + 0.1);
    entries.push_back(e);
  }
  return entries;
}

double total_intensity(const std::vector<Entry>& entries) {
  double total = 0;
  for (const Entry& e : entries) total += e.intensity;
  return total;
}

// ---- known spectra ----------------------------------------------------------------------------

TEST(krv3_spectra, one_spin_gives_one_line_of_intensity_one) {
  TempFolder folder;
  write_data_set("ONE", SpinSystem{{250.0}, {}});
  const Outcome r = run("ONE");
  EXPECT_EQ(r.handed_over_to, "krv4");
  // The code 2 + 1/1000 carries the single-precision rounding of the fraction in its last digits.
  EXPECT_EQ(lines_of("ONE.lin"), (std::vector<std::string>{" 2.001000000047497 ", " 250 ", " 1 "}));
}

TEST(krv3_spectra, uncoupled_spins_give_a_line_of_equal_intensity_per_spin_flip) {
  TempFolder folder;
  write_data_set("TWO", SpinSystem{{100.0, 50.0}, {}});
  run("TWO");
  const std::vector<Entry> two = read_line_file("TWO");
  ASSERT_EQ(two.size(), 4u);
  const double expected_frequency[] = {50, 100, 100, 50};
  for (std::size_t e = 0; e < two.size(); ++e) {
    EXPECT_EQ(two[e].frequency, expected_frequency[e]) << "entry " << e;
    EXPECT_EQ(two[e].intensity, 0.5) << "entry " << e;
  }

  // Three spins: 3 + 9 + 3 entries; of the middle nine, three join functions that differ in two
  // spins and have no intensity.
  write_data_set("THREE", SpinSystem{{300.0, 200.0, 100.0}, {}});
  const Outcome r = run("THREE");
  const std::vector<Entry> three = read_line_file("THREE");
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
  struct Case {
    double nu_a, nu_b, j;
  };
  // Strong and weak coupling, a negative coupling, and two equivalent spins (outer lines vanish).
  const Case cases[] = {{120, 80, 12}, {105, 95, 15}, {120, 80, -12}, {300, 100, 4}, {100, 100, 7}};
  struct Line {
    double frequency, intensity;
  };
  const auto by_frequency = [](const auto& x, const auto& y) { return x.frequency < y.frequency; };
  for (const Case& c : cases) {
    // Lines at nu0 +- D/2 +- J/2 with relative intensities 1 -+ J/D; the four add up to 2.
    const double nu0 = (c.nu_a + c.nu_b) / 2;
    const double d = std::hypot(c.nu_a - c.nu_b, c.j);
    std::vector<Line> expected;
    for (int sd : {1, -1}) {
      for (int sj : {1, -1}) expected.push_back({nu0 + sd * d / 2 + sj * c.j / 2, 0.5 * (1 - sd * sj * c.j / d)});
    }
    std::sort(expected.begin(), expected.end(), by_frequency);

    // The signs of the eigenvectors must not matter; one of the two choices leaves the eigenvector
    // matrix of the middle sub-block unsymmetric, so that reading it transposed would show.
    for (bool negate : {false, true}) {
      SCOPED_TRACE(testing::Message() << "nu " << c.nu_a << ", " << c.nu_b << " Hz, J " << c.j << " Hz"
                                      << (negate ? ", eigenvector 2 negated" : ""));
      TempFolder folder;
      write_data_set("AB", SpinSystem{{c.nu_a, c.nu_b}, {{1, 2, c.j}}}, negate);
      run("AB");
      std::vector<Entry> lines = read_line_file("AB");
      ASSERT_EQ(lines.size(), 4u);
      std::sort(lines.begin(), lines.end(), by_frequency);
      for (std::size_t e = 0; e < 4; ++e) {
        EXPECT_NEAR(lines[e].frequency, expected[e].frequency, 1e-9) << "line " << e;
        EXPECT_NEAR(lines[e].intensity, expected[e].intensity, 1e-9) << "line " << e;
      }
    }
  }
}

TEST(krv3_spectra, entries_follow_the_pair_order_and_intensities_add_up_to_the_spin_count) {
  struct Case {
    const char* what;
    SpinSystem system;
    std::size_t transitions;
  };
  const Case cases[] = {
      {"one spin", {{250}, {}}, 1},
      {"AB", {{120, 80}, {{1, 2, 12}}}, 4},
      {"three spins, uncoupled", {{300, 200, 100}, {}}, 15},
      {"three spins, coupled", coupled_system(3), 15},
      {"four spins, coupled", coupled_system(4), 4 + 24 + 24 + 4},
      {"seven spins, uncoupled", {{700, 600, 500, 400, 300, 200, 100}, {}}, 3003},
      {"seven spins, coupled", coupled_system(7), 3003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const DataSet data_set = write_data_set("SET", c.system);
    const Outcome r = run("SET");
    ASSERT_EQ(r.handed_over_to, "krv4") << r.err;
    const std::vector<Entry> entries = read_line_file("SET");
    ASSERT_EQ(entries.size(), c.transitions);

    // For k = 2..N+1, each state l of sub-block k-1 with each state u of sub-block k.
    std::size_t e = 0;
    int first_lower = 1;
    for (int k = 2; k <= data_set.spins + 1; ++k) {
      const int first_upper = first_lower + data_set.block_size[k - 2];
      for (int l = first_lower; l < first_upper; ++l) {
        for (int u = first_upper; u < first_upper + data_set.block_size[k - 1]; ++u, ++e) {
          ASSERT_EQ(entries[e].lower, l) << "entry " << e;
          ASSERT_EQ(entries[e].upper, u) << "entry " << e;
          EXPECT_NEAR(entries[e].frequency, data_set.energy[l - 1] - data_set.energy[u - 1], 1e-9) << "entry " << e;
          EXPECT_GE(entries[e].intensity, 0.0) << "entry " << e;
        }
      }
      first_lower = first_upper;
    }
    EXPECT_NEAR(total_intensity(entries), data_set.spins, 1e-9);
    EXPECT_NE(r.screen.find(" " + std::to_string(c.transitions) + " transitions calculated and listed.\n"),
              std::string::npos);
  }
}

// ---- console, hand-over ---------------------------------------------------------------------------

TEST(krv3_run, console_text_of_a_two_spin_run) {
  TempFolder folder;
  write_data_set("TWO", SpinSystem{{100.0, 50.0}, {}});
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
  write_data_set("TWO", SpinSystem{{100.0, 50.0}, {}});
  // An older, longer line file of the same name: nothing of it may survive.
  write_file("TWO.lin", std::string(200, 'x') + "\r\n");
  write_file("scratch.nmr", " 0 \r\n 0 \r\nOTHER\r\n");
  const Outcome r = run("TWO");
  EXPECT_EQ(r.handed_over_to, "krv4");
  EXPECT_EQ(lines_of("TWO.lin").size(), 12u);
  EXPECT_EQ(read_file("scratch.nmr"), " 1 \r\n 1 \r\nTWO\r\n");
}

// ---- error trap -----------------------------------------------------------------------------

/// Rewrites a data file with line `index` (from 0) replaced, or cut off there with the rest.
void replace_line(const std::string& file, std::size_t index, const std::string& text) {
  std::vector<std::string> lines = lines_of(file);
  ASSERT_LT(index, lines.size()) << file;
  lines[index] = text;
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  write_file(file, bytes);
}
void cut_after_line(const std::string& file, std::size_t count) {
  std::vector<std::string> lines = lines_of(file);
  ASSERT_LT(count, lines.size()) << file;
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += lines[i] + "\r\n";
  write_file(file, bytes);
}

std::set<std::string> folder_listing() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

TEST(krv3_trap, a_failure_keeps_the_old_line_file_and_returns_to_krv1) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* reason;  // part of the line on standard error
  };
  // Three coupled spins: sub-blocks of 1, 3, 3 and 1 functions. The parameter file's line 0 is
  // N; its last four lines are the sub-block sizes.
  const Case cases[] = {
      {"no parameter file", [] { fs::remove("SET.0"); }, "SET.0"},
      {"spin count 0", [] { replace_line("SET.0", 0, " 0 "); }, "SET.0: spin count 0 outside 1..7"},
      {"spin count 8", [] { replace_line("SET.0", 0, " 8 "); }, "SET.0: spin count 8 outside 1..7"},
      {"sub-block sizes not adding up to 2^N", [] { replace_line("SET.0", lines_of("SET.0").size() - 1, " 2 "); },
       "SET.0: sub-block sizes add up to"},
      {"sub-block size too large", [] { replace_line("SET.0", lines_of("SET.0").size() - 2, " 36 "); },
       "SET.0: sub-block size 36 is not a whole number"},
      {"no file for sub-block 3", [] { fs::remove("SET.3"); }, "SET.3"},
      {"sub-block 2 larger than the parameter file says", [] { replace_line("SET.2", 0, " 4 "); },
       "SET.2: sub-block of 4 functions; the parameter file gives 3"},
      {"sub-block 4 ends before its eigenvalue", [] { cut_after_line("SET.4", 1); }, "SET.4"},
      {"sub-block 3 ends inside an eigenvector", [] { cut_after_line("SET.3", 8); }, "SET.3"},
      {"an eigenvalue that is not a number", [] { replace_line("SET.2", 2, "abc"); }, "SET.2"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_data_set("SET", coupled_system(3));
    write_file("SET.lin", old_lines);
    write_file("scratch.nmr", handover);
    c.spoil();
    const std::set<std::string> files_before = folder_listing();

    const Outcome r = run("SET", 0, "\n");

    EXPECT_EQ(r.handed_over_to, "krv1");
    EXPECT_EQ(r.pending_input, "");
    const std::string trap =
        "\n\aError encountered!  Can't continue.  Will return to main I/O routine.\n"
        "\nHit <Return> to continue.\n";
    ASSERT_GE(r.screen.size(), trap.size());
    EXPECT_EQ(r.screen.substr(r.screen.size() - trap.size()), trap);
    EXPECT_EQ(r.err.rfind("krv3: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(read_file("SET.lin"), old_lines);
    EXPECT_EQ(read_file("scratch.nmr"), handover);
    EXPECT_EQ(folder_listing(), files_before);  // no temporary left behind
  }
}

}  // namespace
}  // namespace krv::transitions
