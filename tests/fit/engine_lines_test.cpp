// engine_lines_test.cpp -- the engine's lines as the fit sees them: their derivatives against
// central differences, spins that no coupling joins, and the lineshape Jacobian on the engine
#include "engine_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "krvfit.h"
#include "lineshape_fit.h"

namespace krv::fitting {
namespace {

using Kind = FitParameter::Kind;

/// AA'BB' at 300 MHz (shifts 63 Hz apart, the couplings of an ortho-disubstituted benzene) and
/// a fifth spin X far off that no coupling joins.
SpinSystemFile aabb_and_x() {
  return read_spin_system(R"({"spectrometer_mhz": 300.13,
    "spins": [{"label": "A", "shift_ppm": 7.5242}, {"label": "A'", "shift_ppm": 7.5242},
              {"label": "B", "shift_ppm": 7.3136}, {"label": "B'", "shift_ppm": 7.3136},
              {"label": "X", "shift_ppm": 2.1}],
    "couplings_hz": [["A", "A'", 0.33], ["A", "B", 8.08], ["A", "B'", 1.53], ["A'", "B", 1.53],
                     ["A'", "B'", 8.08], ["B", "B'", 7.49]],
    "linewidth_hz": 0.13})");
}

calculation::SpinSystem engine_of(const SpinSystemFile& file) {
  calculation::SpinSystem system;
  system.spectrometer_mhz = file.spectrometer_mhz;
  system.labels = file.labels;
  system.shift_ppm = file.shift_ppm;
  system.coupling_hz = file.coupling_matrix();
  return system;
}

TEST(engine_lines, groups_and_derivatives_agree_with_central_differences) {
  const SpinSystemFile file = aabb_and_x();
  // Unequal values first, then the equivalent spins at one shift each (degenerate states).
  for (const bool equivalent : {false, true}) {
    SCOPED_TRACE(equivalent ? "equivalent spins" : "all shifts apart");
    auto parameters = fit_parameters(file);
    if (!equivalent) {
      parameters[1].value += 3.1;
      parameters[3].value -= 1.7;
    }
    const ParameterTable table(parameters, {}, {});
    EngineLines source(engine_of(file), table);
    ASSERT_EQ(source.groups(), (std::vector<std::vector<int>>{{0, 1, 2, 3}, {4}}));
    const auto x = table.spin_parameters(table.start_values());
    const LineSet set = source.lines(x, true);
    const int p = set.parameter_count;
    ASSERT_EQ(p, 11);
    // X's singlet: intensity 1, moves with its own shift only.
    int singlet = -1;
    for (int l = 0; l < set.line_count(); ++l) {
      if (std::abs(set.frequency_hz[l] - 2.1 * 300.13) < 1e-9) singlet = l;
    }
    ASSERT_GE(singlet, 0);
    EXPECT_NEAR(set.intensity[singlet], 1, 1e-12);
    for (int k = 0; k < p; ++k) EXPECT_EQ(set.d_frequency[singlet * p + k], k == 4 ? 1 : 0) << k;
    // The spectrum's derivatives by central differences: the line list itself may reorder its
    // degenerate lines, the spectrum does not.
    std::vector<double> hz;
    for (double f = 2270; f > 2180; f -= 0.01) hz.push_back(f);
    const int n = static_cast<int>(hz.size());
    std::vector<double> t(n), jacobian(static_cast<std::size_t>(n) * (p + 1)), up(n), down(n);
    lorentzian_lines(set, 0.3, hz, t, jacobian);
    double steepest = 0;  // the couplings of equivalent pairs move the spectrum little; judged against the most
    for (const double d : jacobian) steepest = std::max(steepest, std::abs(d));
    for (int k = 0; k < p; ++k) {
      auto q = x;
      const double step = 1e-5;
      q[k] += step;
      lorentzian_lines(source.lines(q, false), 0.3, hz, up, {});
      q[k] -= 2 * step;
      lorentzian_lines(source.lines(q, false), 0.3, hz, down, {});
      double largest = 0, worst = 0;
      for (int i = 0; i < n; ++i) {
        const double analytic = jacobian[static_cast<std::size_t>(i) * (p + 1) + k];
        largest = std::max(largest, std::abs(analytic));
        worst = std::max(worst, std::abs((up[i] - down[i]) / (2 * step) - analytic));
      }
      if (k == 4) {
        EXPECT_LT(largest, 1e-9 * steepest);  // X lies far outside these points
      } else {
        // The engine's intensity derivatives hold to a few parts in 1e5 of a column here.
        EXPECT_LT(worst, 1e-4 * largest) << table.parameters()[k].name;
      }
    }
  }
}

TEST(engine_lines, lineshape_jacobian_with_shared_values_agrees_with_central_differences) {
  const SpinSystemFile file = aabb_and_x();
  const ParameterTable table(fit_parameters(file), {}, {{"A", "A'"}, {"B", "B'"}, {"A-B", "A'-B'"}, {"A-B'", "A'-B"}});
  EngineLines source(engine_of(file), table);
  // The measured spectrum: the system itself, a little off, on a baseline.
  auto truth = table.start_values();
  truth[0] += 0.05;
  truth[3] += 0.2;
  truth[table.linewidth_free()] = 0.15;
  const LineSet lines = source.lines(table.spin_parameters(truth), false);
  ComparedPoints points;
  for (double f = 2270; f > 2180; f -= 0.01) points.frequency_hz.push_back(f);
  const int n = points.count();
  points.measured.resize(n);
  lorentzian_lines(lines, 0.15, points.frequency_hz, points.measured, {});
  for (double& e : points.measured) e = 1000 * e + 3;
  for (const bool linear_as_variables : {false, true}) {
    SCOPED_TRACE(linear_as_variables ? "scale and baseline variables" : "the best scale and baseline");
    LineshapeProblem problem(source, table, points, 0, linear_as_variables, 2);
    auto x = problem.variables_of(table.start_values(), 1);
    if (linear_as_variables) x[x.size() - 2] = 900;
    const int m = problem.parameter_count();
    std::vector<double> r(n), jacobian(static_cast<std::size_t>(n) * m), up(n), down(n);
    problem.evaluate(x, r, jacobian);
    for (int j = 0; j < m; ++j) {
      const double step = 1e-5;
      auto q = x;
      q[j] += step;
      problem.evaluate(q, up, {});
      q[j] -= 2 * step;
      problem.evaluate(q, down, {});
      double largest = 0, worst = 0;
      for (int i = 0; i < n; ++i) {
        largest = std::max(largest, std::abs(jacobian[static_cast<std::size_t>(i) * m + j]));
        worst = std::max(worst, std::abs((up[i] - down[i]) / (2 * step) - jacobian[static_cast<std::size_t>(i) * m + j]));
      }
      // X's shift moves nothing at these points but the baseline's share of its far tail.
      EXPECT_LT(worst, j == 2 ? 1e-6 : 1e-4 * largest) << "variable " << j;
    }
  }
}

}  // namespace
}  // namespace krv::fitting
