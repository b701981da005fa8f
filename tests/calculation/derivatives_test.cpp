// derivatives_test.cpp -- how every line moves with the shifts and couplings
//
// The analytic derivatives against central differences: each system is solved by the tests' own
// Hamiltonian builder and Jacobi rotations, at the parameter and a step either side of it. Where
// states of a sub-block are degenerate, a single line's derivative is not defined; what a spectrum
// sees is, and is compared: the summed intensity of the lines that the degenerate groups span
// and their intensity-weighted centre.
#include "derivatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "failure.h"
#include "reference_systems.h"

namespace krv::calculation {
namespace {

using test::ReferenceSystem;

// ---- an independent route to the eigenstates and lines -------------------------------------------

EigenSystem solve(const ReferenceSystem& system) {
  const int n = system.spins();
  const auto patterns = test::sub_block_patterns(n);
  EigenSystem solved{n, {}};
  int first_state = 1;
  for (int b = 1; b <= n + 1; ++b) {
    const test::Eigensystem eigen = test::jacobi(test::hamiltonian_block(system, b));
    SubBlockStates block;
    block.beta_count = b - 1;
    block.first_state = first_state;
    block.functions.assign(patterns[b - 1].begin(), patterns[b - 1].end());
    const int m = eigen.size;
    for (int j = 1; j <= m; ++j) {
      block.energy.push_back(eigen.values[j]);
      for (int a = 1; a <= m; ++a) block.vectors.push_back(eigen.vectors[a][j]);
    }
    first_state += m;
    solved.sub_blocks.push_back(std::move(block));
  }
  return solved;
}

/// Every transition of the system as the tests' reference spectrum gives it, in line-file order.
std::vector<Line> all_lines(const ReferenceSystem& system, const EigenSystem& solved) {
  std::vector<Line> lines;
  for (const test::ReferenceLine& r : test::reference_spectrum(system)) {
    int k = 1;
    while (k < system.spins() && r.upper >= solved.sub_blocks[k + 1].first_state) ++k;
    lines.push_back({r.frequency, r.intensity, r.upper, r.lower, 0, k});
  }
  return lines;
}

/// Every shift and every pair's coupling, coupled or not.
std::vector<Parameter> every_parameter(int n) {
  std::vector<Parameter> parameters;
  for (int s = 0; s < n; ++s) parameters.push_back({Parameter::Kind::shift, s, 0});
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) parameters.push_back({Parameter::Kind::coupling, s, t});
  }
  return parameters;
}

ReferenceSystem moved(ReferenceSystem system, const Parameter& p, double by) {
  if (p.kind == Parameter::Kind::shift) {
    system.shift_hz[p.s] += by;
    return system;
  }
  for (test::Coupling& c : system.couplings) {
    if ((c.s == p.s + 1 && c.t == p.t + 1) || (c.s == p.t + 1 && c.t == p.s + 1)) {
      c.hz += by;
      return system;
    }
  }
  system.couplings.push_back({p.s + 1, p.t + 1, by});
  return system;
}

// ---- the systems -----------------------------------------------------------------------------------

/// A3X: three equivalent spins coupled among themselves, and each to X by the same coupling.
ReferenceSystem a3x() {
  return {"A3X", 100, {100, 100, 100, 300}, {{1, 2, -12}, {1, 3, -12}, {2, 3, -12}, {1, 4, 7}, {2, 4, 7}, {3, 4, 7}}};
}

/// AA'BB' (1, 2 = A, A'; 3, 4 = B, B'): J(A,B) = J(A',B') differs from J(A,B') = J(A',B).
ReferenceSystem aa_bb() {
  return {"AA'BB'", 100, {100, 100, 112, 112}, {{1, 2, 2}, {3, 4, 7.5}, {1, 3, 8}, {2, 4, 8}, {1, 4, 1.5}, {2, 3, 1.5}}};
}

// ---- the comparison --------------------------------------------------------------------------------

constexpr double kRelative = 1e-6;
/// States of one sub-block closer than this are one degenerate group for the comparison.
constexpr double kDegenerateHz = 1e-6;

/// For each state of a sub-block, the first state of its degenerate group.
std::vector<int> group_starts(const SubBlockStates& block) {
  std::vector<int> start(block.energy.size(), 0);
  for (std::size_t i = 1; i < start.size(); ++i) {
    start[i] = std::fabs(block.energy[i - 1] - block.energy[i]) <= kDegenerateHz ? start[i - 1] : static_cast<int>(i);
  }
  return start;
}

struct Checked {
  int single_lines = 0;  // lines compared one by one
  int clusters = 0;      // clusters of coinciding lines of degenerate states compared as a whole
};

/// Compares line_derivatives() with central differences for every line and every parameter. The
/// step is a balance: the rounding of the energies grows as it shrinks, and the truncation as the
/// sixth power of the step over the distance of the closest states of a sub-block.
Checked expect_central_differences(const ReferenceSystem& system, double step = 2e-3) {
  SCOPED_TRACE(system.name);
  const int n = system.spins();
  const EigenSystem solved = solve(system);
  const std::vector<Line> lines = all_lines(system, solved);
  const std::vector<Parameter> parameters = every_parameter(n);
  const LineDerivatives analytic = line_derivatives(solved, lines, parameters);
  const int count = static_cast<int>(parameters.size());
  EXPECT_EQ(analytic.parameter_count, count);
  EXPECT_EQ(analytic.frequency.size(), lines.size() * parameters.size());
  EXPECT_EQ(analytic.intensity.size(), lines.size() * parameters.size());
  for (std::size_t i = 0; i < analytic.frequency.size(); ++i) {
    EXPECT_TRUE(std::isfinite(analytic.frequency[i]) && std::isfinite(analytic.intensity[i])) << "entry " << i;
  }

  // The clusters: lines whose lower and upper states lie in the same two degenerate groups.
  std::vector<std::vector<int>> starts;
  for (const SubBlockStates& block : solved.sub_blocks) starts.push_back(group_starts(block));
  std::map<std::tuple<int, int, int>, std::vector<int>> clusters;
  std::vector<bool> single(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int k = lines[i].sub_block;
    const int l = lines[i].lower - solved.sub_blocks[k - 1].first_state;
    const int u = lines[i].upper - solved.sub_blocks[k].first_state;
    const auto& ls = starts[k - 1];
    const auto& us = starts[k];
    const bool lone_lower = ls[l] == l && (l + 1 == static_cast<int>(ls.size()) || ls[l + 1] != l);
    const bool lone_upper = us[u] == u && (u + 1 == static_cast<int>(us.size()) || us[u + 1] != u);
    single[i] = lone_lower && lone_upper;
    if (!single[i]) clusters[{k, ls[l], us[u]}].push_back(static_cast<int>(i));
  }

  const std::vector<test::ReferenceLine> at_parameter = test::reference_spectrum(system);
  // Seven-point central differences: their truncation falls as the sixth power of the step, so
  // a step large enough to keep the rounding of the energies small leaves it far below 1e-6
  // (with five points, AA'BB' needs a step so small that rounding spoils the seven spins).
  using Spectrum = std::vector<test::ReferenceLine>;
  std::vector<std::array<Spectrum, 6>> stencils;  // per parameter: at -3h, -2h, -h, +h, +2h, +3h
  for (const Parameter& p : parameters) {
    const auto at = [&](double by) { return test::reference_spectrum(moved(system, p, by)); };
    stencils.push_back({at(-3 * step), at(-2 * step), at(-step), at(step), at(2 * step),
                        at(3 * step)});
  }
  const auto difference = [&stencils, step](int p, const auto& value) {
    const auto& s = stencils[p];
    return (-value(s[0]) + 9 * value(s[1]) - 45 * value(s[2]) + 45 * value(s[3]) - 9 * value(s[4]) + value(s[5])) /
           (60 * step);
  };
  const auto frequency_of = [](std::size_t i) { return [i](const Spectrum& s) { return s[i].frequency; }; };
  const auto intensity_of = [](std::size_t i) { return [i](const Spectrum& s) { return s[i].intensity; }; };

  // Derivatives far below the largest of their kind are compared to 1e-6 of a thousandth of it.
  double largest_intensity_change = 0;
  for (int p = 0; p < count; ++p) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      largest_intensity_change = std::max(largest_intensity_change, std::fabs(difference(p, intensity_of(i))));
    }
  }
  const auto expect_close = [](double got, double expected, double floor, const std::string& what) {
    EXPECT_NEAR(got, expected, kRelative * std::max(std::fabs(expected), floor)) << what;
  };
  const double frequency_floor = 1e-3;
  const double intensity_floor = 1e-3 * largest_intensity_change;

  Checked checked;
  for (int p = 0; p < count; ++p) {
    const std::string parameter = "parameter " + std::to_string(p);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!single[i]) continue;
      const std::string what = parameter + ", line " + std::to_string(i);
      expect_close(analytic.frequency[i * count + p], difference(p, frequency_of(i)), frequency_floor,
                   what + " frequency");
      expect_close(analytic.intensity[i * count + p], difference(p, intensity_of(i)), intensity_floor,
                   what + " intensity");
      if (p == 0) ++checked.single_lines;
    }
    for (const auto& [key, members] : clusters) {
      const std::string what = parameter + ", cluster of line " + std::to_string(members.front());
      const auto summed_intensity = [&members](const Spectrum& s) {
        double sum = 0;
        for (int i : members) sum += s[i].intensity;
        return sum;
      };
      const auto centre = [&members, &summed_intensity](const Spectrum& s) {
        double weighted = 0;
        for (int i : members) weighted += s[i].intensity * s[i].frequency;
        return weighted / summed_intensity(s);
      };
      const auto mean = [&members](const Spectrum& s) {
        double sum = 0;
        for (int i : members) sum += s[i].frequency;
        return sum / static_cast<double>(members.size());
      };
      double intensity_change = 0;
      for (int i : members) intensity_change += analytic.intensity[i * count + p];
      expect_close(intensity_change, difference(p, summed_intensity), intensity_floor, what + " summed intensity");
      // A cluster without intensity at the parameter has no centre: its lines move with their mean.
      const double frequency_change =
          summed_intensity(at_parameter) > 1e-12 ? difference(p, centre) : difference(p, mean);
      for (int i : members) {
        expect_close(analytic.frequency[i * count + p], frequency_change, frequency_floor,
                     what + ", line " + std::to_string(i) + " frequency");
      }
      if (p == 0) ++checked.clusters;
    }
  }
  return checked;
}

TEST(line_derivatives, central_differences_of_systems_without_degenerate_states) {
  struct Case {
    ReferenceSystem system;
    double step;
  };
  // Two states of AA'BB' lie 0.17 Hz apart, and its four spins round little: a shorter step.
  const std::vector<Case> cases = {
      {test::ab(), 2e-3}, {test::ab2(), 2e-3}, {test::abx(), 2e-3}, {aa_bb(), 1e-3}, {test::seven_strongly_coupled(), 2e-3}};
  for (const Case& c : cases) {
    const Checked checked = expect_central_differences(c.system, c.step);
    EXPECT_EQ(checked.clusters, 0) << c.system.name;
    EXPECT_GT(checked.single_lines, 0) << c.system.name;
  }
}

TEST(line_derivatives, central_differences_of_systems_with_degenerate_states) {
  for (const ReferenceSystem& system : {test::a2b2(), a3x(), test::uncoupled({100, 100, 100})}) {
    const Checked checked = expect_central_differences(system);
    EXPECT_GT(checked.clusters, 0) << system.name << " has no degenerate states: the test shows nothing";
  }
}

// Moving every shift by the same amount adds a multiple of Fz, which is the same on a whole
// sub-block: every line moves by that amount and keeps its intensity, whatever the orthonormal
// eigenvectors. Random ones of nine spins take sub-blocks of 126 functions, beyond the suite's 35.
TEST(line_derivatives, all_shifts_together_move_every_line_by_as_much_in_large_sub_blocks) {
  const int n = 9;
  std::mt19937 random(17);
  std::normal_distribution<double> normal;
  const auto patterns = test::sub_block_patterns(n);
  EigenSystem solved{n, {}};
  std::vector<Line> lines;
  int first_state = 1;
  for (int k = 0; k <= n; ++k) {
    SubBlockStates block;
    block.beta_count = k;
    block.first_state = first_state;
    block.functions.assign(patterns[k].begin(), patterns[k].end());
    const int m = block.size();
    block.vectors.resize(static_cast<std::size_t>(m) * m);
    for (int j = 0; j < m; ++j) {  // Gram-Schmidt on random vectors
      double* v = block.vectors.data() + static_cast<std::size_t>(j) * m;
      for (int a = 0; a < m; ++a) v[a] = normal(random);
      for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < j; ++i) {
          const double* w = block.vectors.data() + static_cast<std::size_t>(i) * m;
          double overlap = 0;
          for (int a = 0; a < m; ++a) overlap += v[a] * w[a];
          for (int a = 0; a < m; ++a) v[a] -= overlap * w[a];
        }
      }
      double norm = 0;
      for (int a = 0; a < m; ++a) norm += v[a] * v[a];
      for (int a = 0; a < m; ++a) v[a] /= std::sqrt(norm);
      block.energy.push_back(450.0 * (n / 2.0 - k) - 1.7 * j);
    }
    if (k > 0) {
      for (int l = 0; l < solved.sub_blocks[k - 1].size(); ++l) {
        for (int u = 0; u < m; ++u) lines.push_back({0, 0, first_state + u, solved.sub_blocks[k - 1].first_state + l, 0, k});
      }
    }
    first_state += m;
    solved.sub_blocks.push_back(std::move(block));
  }
  std::vector<Parameter> shifts;
  for (int s = 0; s < n; ++s) shifts.push_back({Parameter::Kind::shift, s, 0});
  const LineDerivatives d = line_derivatives(solved, lines, shifts);

  int off = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double frequency = 0, intensity = 0, largest = 0;
    for (int s = 0; s < n; ++s) {
      frequency += d.frequency[i * n + s];
      intensity += d.intensity[i * n + s];
      largest = std::max(largest, std::fabs(d.intensity[i * n + s]));
    }
    if (std::fabs(frequency - 1) > 1e-12 || std::fabs(intensity) > 1e-12 * std::max(largest, 1e-3)) ++off;
  }
  EXPECT_EQ(off, 0) << "of " << lines.size() << " lines";
}

TEST(line_derivatives, one_spin_moves_with_its_shift_alone) {
  const ReferenceSystem system = test::one_spin();
  const EigenSystem solved = solve(system);
  const LineDerivatives d = line_derivatives(solved, all_lines(system, solved), every_parameter(1));
  ASSERT_EQ(d.frequency.size(), 1u);
  EXPECT_DOUBLE_EQ(d.frequency[0], 1.0);
  EXPECT_DOUBLE_EQ(d.intensity[0], 0.0);
}

// The lines and parameters asked for, in any order and any subset, get the values they get in
// the full list.
TEST(line_derivatives, a_subset_of_lines_and_parameters_in_another_order) {
  const ReferenceSystem system = test::abx();
  const EigenSystem solved = solve(system);
  const std::vector<Line> lines = all_lines(system, solved);
  const std::vector<Parameter> parameters = every_parameter(3);
  const LineDerivatives full = line_derivatives(solved, lines, parameters);

  const std::vector<int> some_lines = {14, 2, 7, 0};
  const std::vector<int> some_parameters = {5, 1, 3};
  std::vector<Line> chosen_lines;
  for (int i : some_lines) chosen_lines.push_back(lines[i]);
  std::vector<Parameter> chosen_parameters;
  for (int p : some_parameters) chosen_parameters.push_back(parameters[p]);
  const LineDerivatives part = line_derivatives(solved, chosen_lines, chosen_parameters);

  const int full_count = static_cast<int>(parameters.size());
  const int part_count = static_cast<int>(chosen_parameters.size());
  for (std::size_t i = 0; i < some_lines.size(); ++i) {
    for (std::size_t p = 0; p < some_parameters.size(); ++p) {
      const std::size_t at = i * part_count + p;
      const std::size_t full_at = static_cast<std::size_t>(some_lines[i]) * full_count + some_parameters[p];
      EXPECT_DOUBLE_EQ(part.frequency[at], full.frequency[full_at]) << i << ", " << p;
      EXPECT_DOUBLE_EQ(part.intensity[at], full.intensity[full_at]) << i << ", " << p;
    }
  }
}

TEST(line_derivatives, refuses_what_is_not_part_of_the_system) {
  const ReferenceSystem system = test::abx();
  const EigenSystem solved = solve(system);
  const std::vector<Line> lines = all_lines(system, solved);
  const Line good = lines.front();
  struct Case {
    const char* what;
    std::vector<Line> lines;
    std::vector<Parameter> parameters;
  };
  Line wrong_sub_block = good;
  wrong_sub_block.sub_block = 3;
  Line no_such_upper = good;
  no_such_upper.upper = 9;
  Line lower_of_another_sub_block = lines.back();
  lower_of_another_sub_block.lower = 1;
  Line sub_block_zero = good;
  sub_block_zero.sub_block = 0;
  const std::vector<Case> cases = {
      {"shift of a fourth spin", {good}, {{Parameter::Kind::shift, 3, 0}}},
      {"negative spin", {good}, {{Parameter::Kind::shift, -1, 0}}},
      {"coupling of a spin with itself", {good}, {{Parameter::Kind::coupling, 1, 1}}},
      {"coupling with a fourth spin", {good}, {{Parameter::Kind::coupling, 0, 3}}},
      {"line of the wrong sub-block", {wrong_sub_block}, {{Parameter::Kind::shift, 0, 0}}},
      {"line of sub-block 0", {sub_block_zero}, {{Parameter::Kind::shift, 0, 0}}},
      {"upper state beyond the system", {no_such_upper}, {{Parameter::Kind::shift, 0, 0}}},
      {"lower state of another sub-block", {lower_of_another_sub_block}, {{Parameter::Kind::shift, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_THROW(line_derivatives(solved, c.lines, c.parameters), Failure) << c.what;

  EigenSystem incomplete = solved;
  incomplete.sub_blocks.pop_back();
  EXPECT_THROW(line_derivatives(incomplete, {good}, {{Parameter::Kind::shift, 0, 0}}), Failure);
  incomplete = solved;
  incomplete.sub_blocks[1].energy.pop_back();
  EXPECT_THROW(line_derivatives(incomplete, {good}, {{Parameter::Kind::shift, 0, 0}}), Failure);
}

}  // namespace
}  // namespace krv::calculation
