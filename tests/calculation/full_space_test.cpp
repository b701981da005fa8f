// full_space_test.cpp -- the engine beyond seven spins against a dense calculation in the whole
// space of 2^n product functions, independent of the engine's sub-blocks
//
// The dense calculation is the tests' own (full_space.h). The parameters are chosen without
// symmetry, so that every line stands alone and is matched line by line.
#include "calculation.h"
#include "full_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace krv::calculation {
namespace {

using ReferenceLine = test::FullSpaceLine;

/// n spins 4 to 9 Hz apart on average with a little disorder, every pair coupled by 3 to 14 Hz:
/// couplings as large as the shift differences, so no line is first order.
SpinSystem strongly_coupled(int n) {
  SpinSystem system(n, 100);
  for (int s = 0; s < n; ++s) system.shift_ppm[static_cast<std::size_t>(s)] = 1 + (6.3 * s + 0.41 * s * s) / 100;
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) system.set_coupling(s, t, 14.0 - 1.3 * (t - s) + 0.37 * ((s * t) % 5) + 0.05 * s);
  }
  return system;
}

/// Every line of `from` with an intensity above `floor` has a line in `to` (sorted by
/// frequency) within 1e-6 Hz whose intensity differs by at most 1e-8 of the strongest line.
template <typename From, typename To>
void expect_each_line_matched(const From& from, const To& to, double floor, double tolerance, const char* what) {
  int unmatched = 0;
  for (const auto& line : from) {
    if (line.intensity <= floor) continue;
    auto it = std::lower_bound(to.begin(), to.end(), line.frequency - 1e-6,
                               [](const auto& other, double f) { return other.frequency < f; });
    bool found = false;
    for (; it != to.end() && it->frequency <= line.frequency + 1e-6 && !found; ++it) {
      found = std::fabs(it->intensity - line.intensity) <= tolerance;
    }
    if (!found && ++unmatched <= 5) {
      ADD_FAILURE() << what << ": no line at " << line.frequency << " Hz of intensity " << line.intensity;
    }
  }
  EXPECT_EQ(unmatched, 0) << what;
}

TEST(beyond_seven_spins, every_line_as_the_full_space_gives_it) {
  // 4 and 7 spins: the in-process route's own solver on every sub-block the suite's files hold.
  for (int n : {4, 7, 8, 10, 12}) {
    SCOPED_TRACE(std::to_string(n) + " spins");
    const SpinSystem system = strongly_coupled(n);
    const Calculation engine = calculate(system);
    ASSERT_EQ(engine.groups.size(), 1u);

    std::vector<double> shift_hz(static_cast<std::size_t>(n));
    std::vector<double> coupling_hz(static_cast<std::size_t>(n * n));
    for (int s = 0; s < n; ++s) {
      shift_hz[static_cast<std::size_t>(s)] = system.shift_hz(s);
      for (int t = 0; t < n; ++t) coupling_hz[static_cast<std::size_t>(s * n + t)] = s == t ? 0 : system.coupling(s, t);
    }
    std::vector<ReferenceLine> reference = test::full_space_lines(shift_hz, coupling_hz);
    std::vector<ReferenceLine> lines;
    for (const Line& line : engine.lines) lines.push_back({line.frequency_hz, line.intensity});
    ASSERT_EQ(lines.size(), reference.size());
    auto by_frequency = [](const ReferenceLine& a, const ReferenceLine& b) { return a.frequency < b.frequency; };
    std::sort(reference.begin(), reference.end(), by_frequency);
    std::sort(lines.begin(), lines.end(), by_frequency);

    double strongest = 0;
    double total = 0;
    for (const ReferenceLine& line : reference) strongest = std::max(strongest, line.intensity);
    for (const ReferenceLine& line : lines) total += line.intensity;
    EXPECT_NEAR(total, n, 1e-9 * n);
    const double tolerance = 1e-8 * strongest;
    expect_each_line_matched(reference, lines, tolerance, tolerance, "engine");
    expect_each_line_matched(lines, reference, tolerance, tolerance, "full space");
  }
}

/// Lines of one frequency (to 1e-7 Hz) added, those below `floor` left out, by frequency.
std::vector<ReferenceLine> merged(const std::vector<Line>& lines, double floor) {
  std::vector<ReferenceLine> sorted;
  for (const Line& line : lines) sorted.push_back({line.frequency_hz, line.intensity});
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.frequency < b.frequency; });
  std::vector<ReferenceLine> out;
  for (const ReferenceLine& line : sorted) {
    if (!out.empty() && line.frequency - out.back().frequency < 1e-7) {
      out.back().intensity += line.intensity;
    } else {
      out.push_back(line);
    }
  }
  std::erase_if(out, [floor](const ReferenceLine& line) { return line.intensity <= floor; });
  return out;
}

TEST(in_process_route, degenerate_levels_as_the_suite_solver_gives_them) {
  // Equivalent spins give equal levels within a sub-block and sub-blocks whose tridiagonal form
  // falls apart: the in-process solver's clusters and split pieces, against the suite's solver.
  struct Case {
    const char* name;
    std::vector<double> shift_ppm;
    std::vector<std::array<double, 3>> couplings;  // s, t, Hz
  };
  const Case cases[] = {
      {"A3X", {1.0, 1.0, 1.0, 1.3}, {{0, 3, 7}, {1, 3, 7}, {2, 3, 7}, {0, 1, 12}, {0, 2, 12}, {1, 2, 12}}},
      {"AA'BB'", {1.0, 1.0, 1.1, 1.1}, {{0, 1, 2}, {2, 3, 3}, {0, 2, 8}, {1, 3, 8}, {0, 3, 1.5}, {1, 2, 1.5}}},
      {"A6", {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {0, 5, 5},
                                             {0, 2, 5}, {0, 3, 5}, {0, 4, 5}, {1, 3, 5}, {1, 4, 5}, {1, 5, 5},
                                             {2, 4, 5}, {2, 5, 5}, {3, 5, 5}}},
      {"A3B3X", {1.0, 1.0, 1.0, 1.05, 1.05, 1.05, 1.4},
       {{0, 3, 7}, {1, 4, 7}, {2, 5, 7}, {0, 6, 4}, {1, 6, 4}, {2, 6, 4}, {3, 6, 2}, {4, 6, 2}, {5, 6, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpinSystem system(static_cast<int>(c.shift_ppm.size()), 100);
    system.shift_ppm = c.shift_ppm;
    for (const auto& [s, t, hz] : c.couplings) system.set_coupling(static_cast<int>(s), static_cast<int>(t), hz);
    const Calculation quick = calculate(system);
    ASSERT_EQ(quick.groups.size(), 1u);
    const std::vector<Line> suite = lines_of(solve_system(system));
    ASSERT_EQ(quick.lines.size(), suite.size());
    double strongest = 0;
    for (const Line& line : suite) strongest = std::max(strongest, line.intensity);
    const double tolerance = 1e-8 * strongest;
    const std::vector<ReferenceLine> expected = merged(suite, tolerance);
    const std::vector<ReferenceLine> found = merged(quick.lines, tolerance);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_NEAR(found[k].frequency, expected[k].frequency, 1e-6) << "line " << k;
      EXPECT_NEAR(found[k].intensity, expected[k].intensity, tolerance) << "line " << k;
    }
  }
}

}  // namespace
}  // namespace krv::calculation
