// engine_test.cpp -- the calculation engine in one process: against the chain of programs, its
// basis and Hamiltonian, its solver on storage of any size, and spins that no coupling joins
#include "calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "eigen.h"
#include "handover.h"
#include "krv2.h"
#include "krv3.h"
#include "line_file.h"
#include "reference_systems.h"
#include "spin_hamiltonian.h"
#include "test_support.h"

namespace krv::calculation {
namespace {

using test::ReferenceSystem;

/// The engine's spin system of a reference system. The spectrometer is taken as 1 MHz, so that
/// the shifts in ppm are the shifts in Hz and ppm x MHz gives back exactly the Hz the test
/// support writes into the Hamiltonian files.
SpinSystem engine_system(const ReferenceSystem& reference) {
  const int n = reference.spins();
  SpinSystem system(n, 1);
  for (int s = 0; s < n; ++s) system.shift_ppm[static_cast<std::size_t>(s)] = reference.shift_hz[static_cast<std::size_t>(s)];
  for (const test::Coupling& c : reference.couplings) system.set_coupling(c.s - 1, c.t - 1, c.hz);
  return system;
}

// ---- the chain of programs --------------------------------------------------------------------

/// KRV2 and then KRV3 on the Hamiltonian files of `reference`, in memory; the line file they leave.
std::vector<LineEntry> chain_of_programs(const ReferenceSystem& reference) {
  test::write_hamiltonian_data_set("SET", reference);
  const auto run = [](const std::function<void(Console&, const Transfer&)>& program) {
    const test::HandoverOutcome r = test::run_until_handover("", program);
    EXPECT_TRUE(r.err.empty()) << r.err;
  };
  run([](Console& console, const Transfer& transfer) { diagonalise::run_krv2(console, Handover{1, 1, "SET"}, transfer); });
  run([](Console& console, const Transfer& transfer) { transitions::run_krv3(console, Handover{1, 1, "SET"}, transfer); });
  return test::read_line_entries("SET.lin");
}

TEST(engine_against_the_chain, every_line_to_the_last_bit) {
  // The seven-spin system is the one that matters (3003 lines, every vector mixed); the smaller
  // ones take the one-function sub-blocks, degenerate levels and the solver's cluster paths.
  for (const ReferenceSystem& reference : test::reference_systems()) {
    SCOPED_TRACE(reference.name);
    test::TempFolder folder;
    const std::vector<LineEntry> file = chain_of_programs(reference);
    const std::vector<Line> lines = lines_of(solve_system(engine_system(reference), {.as_suite_files = true}));
    ASSERT_EQ(lines.size(), file.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const StatePair states = decode_transition_code(static_cast<float>(file[k].code));
      ASSERT_EQ(lines[k].upper, states.upper) << "line " << k;
      ASSERT_EQ(lines[k].lower, states.lower) << "line " << k;
      // The line file keeps what the general form keeps of each value: compared bit for bit.
      ASSERT_EQ(as_written(lines[k].frequency_hz), file[k].frequency) << "line " << k;
      ASSERT_EQ(as_written(lines[k].intensity), file[k].intensity) << "line " << k;
    }
  }
}

TEST(engine_against_the_chain, with_every_bit_kept_the_lines_differ_only_in_the_last_digits) {
  test::TempFolder folder;
  const ReferenceSystem reference = test::seven_strongly_coupled();
  const std::vector<LineEntry> file = chain_of_programs(reference);
  const std::vector<Line> lines = lines_of(solve_system(engine_system(reference)));
  ASSERT_EQ(lines.size(), file.size());
  int differing = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_NEAR(lines[k].frequency_hz, file[k].frequency, 1e-11) << "line " << k;
    EXPECT_NEAR(lines[k].intensity, file[k].intensity, 1e-12) << "line " << k;
    if (lines[k].frequency_hz != file[k].frequency) ++differing;
  }
  // Were none different, the rounding of the files would not be what the first test checks.
  EXPECT_GT(differing, 0);
}

TEST(as_written, keeps_what_sixteen_digits_keep) {
  EXPECT_EQ(as_written(0.1), 0.1);           // one digit reads back
  EXPECT_EQ(as_written(-151.75), -151.75);
  EXPECT_EQ(as_written(0.0), 0.0);
  EXPECT_EQ(as_written(1.0 / 3.0), 1.0 / 3.0);  // 16 threes read back
  const double sum = 0.1 + 0.2;                  // 0.30000000000000004: 17 digits
  EXPECT_NE(sum, 0.3);
  EXPECT_EQ(as_written(sum), 0.3);
  EXPECT_EQ(as_written(1 + 0x1p-52), 1.0);
  EXPECT_EQ(as_written(-1 - 0x1p-52), -1.0);
}

// ---- basis functions and Hamiltonian ---------------------------------------------------------------

TEST(sub_block_functions, in_the_order_krv1_generates) {
  struct Case {
    int n, beta_count;
    std::vector<BasisPattern> functions;
  };
  const Case cases[] = {
      {1, 0, {0b0}},
      {1, 1, {0b1}},
      {3, 1, {0b001, 0b010, 0b100}},                            // aab, aba, baa
      {4, 2, {0b0011, 0b0101, 0b0110, 0b1001, 0b1010, 0b1100}},  // aabb .. bbaa
      {4, 4, {0b1111}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sub_block_functions(c.n, c.beta_count), c.functions) << c.n << " spins, " << c.beta_count << " beta";
  }
  for (int n : {7, 12}) {
    for (int k = 0; k <= n; ++k) {
      const std::vector<BasisPattern> functions = sub_block_functions(n, k);
      EXPECT_EQ(static_cast<std::int64_t>(functions.size()), sub_block_size(n, k));
      EXPECT_TRUE(std::is_sorted(functions.begin(), functions.end()));
      EXPECT_TRUE(std::all_of(functions.begin(), functions.end(), [k](BasisPattern f) { return std::popcount(f) == k; }));
    }
  }
}

TEST(sub_block_hamiltonian, the_two_spin_example) {
  // 1 and 2 ppm at 100 MHz, J = 7 Hz: 151.75; then -51.75 and 48.25 with 3.5 between; -148.25.
  SpinSystem ab(2, 100);
  ab.shift_ppm = {1, 2};
  ab.set_coupling(0, 1, 7);
  EXPECT_EQ(sub_block_hamiltonian(ab, sub_block_functions(2, 0)), std::vector<double>{151.75});
  EXPECT_EQ(sub_block_hamiltonian(ab, sub_block_functions(2, 1)), (std::vector<double>{-51.75, 3.5, 3.5, 48.25}));
  EXPECT_EQ(sub_block_hamiltonian(ab, sub_block_functions(2, 2)), std::vector<double>{-148.25});
}

TEST(sub_block_hamiltonian, equals_the_element_formulas_on_a_basis_table) {
  // The pattern path looks exchanges up; the element formula compares two functions spin by
  // spin, as KRV1 does on its basis table. Both must give every element alike.
  const SpinSystem system = engine_system(test::seven_strongly_coupled());
  const int n = system.spin_count();
  const SystemCouplings j{system};
  for (int k = 0; k <= n; ++k) {
    const std::vector<BasisPattern> functions = sub_block_functions(n, k);
    const std::vector<double> h = sub_block_hamiltonian(system, functions);
    const std::size_t size = functions.size();
    for (std::size_t a = 0; a < size; ++a) {
      for (std::size_t b = 0; b < size; ++b) {
        const PatternSpinZ ma{functions[a], n};
        const PatternSpinZ mb{functions[b], n};
        const double expected = a == b ? diagonal_element(n, ma, j) : off_diagonal_element(n, ma, mb, j);
        ASSERT_EQ(h[a * size + b], expected) << "sub-block " << k + 1 << ", " << a << ", " << b;
      }
    }
  }
}

// ---- the solver on storage of any size ---------------------------------------------------------------

TEST(solver_storage, any_size_gives_the_digits_of_the_fixed_storage) {
  const SpinSystem system = engine_system(test::seven_strongly_coupled());
  for (int k = 1; k < 7; ++k) {
    const std::vector<double> h = sub_block_hamiltonian(system, sub_block_functions(7, k));
    const int m = static_cast<int>(std::lround(std::sqrt(static_cast<double>(h.size()))));
    eigen::BlockMatrix a{};
    for (int i = 1; i <= m; ++i) {
      for (int c = 1; c <= m; ++c) a[i][c] = h[static_cast<std::size_t>((i - 1) * m + (c - 1))];
    }
    eigen::BlockVector d{};
    eigen::BlockMatrix z{};
    eigen::solve(m, a, d, z, eigen::golden_fraction());
    std::vector<double> dynamic = h;
    std::vector<double> values;
    std::vector<double> vectors;
    eigen::solve(m, dynamic, values, vectors, eigen::golden_fraction());
    for (int j = 1; j <= m; ++j) {
      ASSERT_EQ(values[static_cast<std::size_t>(j - 1)], d[j]) << "sub-block " << k + 1;
      for (int i = 1; i <= m; ++i) ASSERT_EQ(vectors[static_cast<std::size_t>((j - 1) * m + (i - 1))], z[i][j]);
    }
  }
}

// ---- spins that no coupling joins ---------------------------------------------------------------------

TEST(connected_groups, spins_joined_directly_or_through_others) {
  struct Case {
    int n;
    std::vector<std::pair<int, int>> coupled;
    std::vector<std::vector<int>> groups;
  };
  const Case cases[] = {
      {1, {}, {{0}}},
      {3, {}, {{0}, {1}, {2}}},
      {4, {{0, 3}, {1, 2}}, {{0, 3}, {1, 2}}},
      {5, {{0, 4}, {4, 2}}, {{0, 2, 4}, {1}, {3}}},  // 0 and 2 through 4
      {4, {{0, 1}, {1, 2}, {2, 3}}, {{0, 1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SpinSystem system(c.n, 100);
    for (auto [s, t] : c.coupled) system.set_coupling(s, t, 7);
    EXPECT_EQ(connected_groups(system), c.groups) << c.n << " spins";
  }
}

/// Lines of equal frequency (to 1e-7 Hz) added, those of no intensity left out, by frequency.
std::vector<std::pair<double, double>> spectrum(const std::vector<Line>& lines) {
  std::vector<std::pair<double, double>> sorted;
  for (const Line& line : lines) sorted.emplace_back(line.frequency_hz, line.intensity);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& [f, i] : sorted) {
    if (!merged.empty() && f - merged.back().first < 1e-7) {
      merged.back().second += i;
    } else {
      merged.emplace_back(f, i);
    }
  }
  std::erase_if(merged, [](const auto& line) { return line.second < 1e-9; });
  return merged;
}

TEST(calculate, uncoupled_groups_give_the_lines_of_the_whole_system) {
  // An ABX and an AB group at 100 MHz, no coupling between them.
  SpinSystem system(5, 100);
  system.shift_ppm = {1.0, 1.1, 3.4, 2.0, 2.2};
  system.set_coupling(0, 1, 12);
  system.set_coupling(0, 2, 7);
  system.set_coupling(1, 2, -3);
  system.set_coupling(3, 4, 16);
  const Calculation parts = calculate(system);
  ASSERT_EQ(parts.groups, (std::vector<std::vector<int>>{{0, 1, 2}, {3, 4}}));
  EXPECT_EQ(parts.lines.size(), 15u + 4u);
  double total = 0;
  for (const Line& line : parts.lines) total += line.intensity;
  EXPECT_NEAR(total, 5, 1e-9);  // to the solver's precision
  EXPECT_EQ(parts.lines.back().component, 1);
  EXPECT_EQ(parts.lines.back().upper, 4);  // the AB group's own state numbers

  const std::vector<Line> whole = lines_of(solve_system(system));
  EXPECT_EQ(whole.size(), 210u);
  const auto expected = spectrum(whole);
  const auto joined = spectrum(parts.lines);
  ASSERT_EQ(joined.size(), expected.size());
  for (std::size_t k = 0; k < joined.size(); ++k) {
    EXPECT_NEAR(joined[k].first, expected[k].first, 1e-9) << "line " << k;
    EXPECT_NEAR(joined[k].second, expected[k].second, 1e-9) << "line " << k;
  }
}

}  // namespace
}  // namespace krv::calculation
