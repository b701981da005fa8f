// least_squares_test.cpp -- the Levenberg-Marquardt optimiser and the covariance on problems with
// known answers: Rosenbrock's valley, a straight line, a sum of Lorentzians
#include "least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "failure.h"

namespace krv::fitting {
namespace {

/// A problem given as two functions: residuals, and the Jacobian row by row.
class FunctionProblem : public LeastSquaresProblem {
 public:
  using Residuals = std::function<void(std::span<const double>, std::span<double>)>;
  FunctionProblem(int p, int n, Residuals r, Residuals j) : p_(p), n_(n), r_(std::move(r)), j_(std::move(j)) {}
  int parameter_count() const override { return p_; }
  int residual_count() const override { return n_; }
  // An empty jacobian span asks for the residuals alone. Otherwise it has one row per residual and
  // one column per parameter, so the derivative of residual i by parameter k belongs at index i *
  // p_ + k.
  void evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) override {
    r_(x, residuals);
    if (!jacobian.empty()) j_(x, jacobian);
  }

 private:
  int p_, n_;
  Residuals r_, j_;
};

/// Rosenbrock's function as residuals 10 (y - x^2) and 1 - x: a curved valley, minimum 0 at (1, 1).
FunctionProblem rosenbrock() {
  return FunctionProblem(
      2, 2,
      [](auto x, auto r) {
        r[0] = 10 * (x[1] - x[0] * x[0]);
        r[1] = 1 - x[0];
      },
      [](auto x, auto j) {
        // Row 0 holds the derivatives of 10 (y - x^2) by x and y, row 1 those of 1 - x.
        j[0] = -20 * x[0];
        j[1] = 10;
        j[2] = -1;
        j[3] = 0;
      });
}

TEST(least_squares, rosenbrock_valley_from_the_usual_starts) {
  for (const auto& start : {std::vector<double>{-1.2, 1}, std::vector<double>{10, -10}, std::vector<double>{0, 0}}) {
    auto problem = rosenbrock();
    const MarquardtResult result = fit_least_squares(problem, start);
    EXPECT_TRUE(result.converged) << result.reason;
    EXPECT_NEAR(result.x[0], 1, 1e-8);
    EXPECT_NEAR(result.x[1], 1, 1e-8);
    // The bound holds each residual below 1e-10 in size, in step with the 1e-8 asked of the
    // position.
    EXPECT_LT(result.sum_of_squares, 1e-20);
  }
}

TEST(least_squares, says_when_it_does_not_converge) {
  auto problem = rosenbrock();
  MarquardtSettings settings;
  settings.max_iterations = 3;
  // At (-1.2, 1) the residuals are -4.4 and 2.2, so the start has a sum of squares of 19.36 + 4.84
  // = 24.2, the figure the last check is measured against.
  const MarquardtResult result = fit_least_squares(problem, std::vector<double>{-1.2, 1}, settings);
  EXPECT_FALSE(result.converged);
  EXPECT_EQ(result.reason, "no convergence in 3 iterations");
  EXPECT_EQ(result.iterations, 3);
  // The best point so far, not the start.
  EXPECT_LT(result.sum_of_squares, 24.2 * 0.9);
}

TEST(least_squares, straight_line_covariance_is_the_closed_form) {
  // y = a + b x with noise: the covariance is sigma^2 (X^T X)^-1, sigma^2 = RSS / (n - 2).
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 0.3);
  const int n = 50;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.2 * i;
    y[i] = 1.5 - 0.7 * x[i] + noise(random);
  }
  FunctionProblem problem(
      2, n,
      [&](auto p, auto r) {
        // The residual is measured minus model, hence the minus signs in both Jacobian columns
        // below.
        for (int i = 0; i < n; ++i) r[i] = y[i] - p[0] - p[1] * x[i];
      },
      [&](auto, auto j) {
        for (int i = 0; i < n; ++i) {
          j[2 * i] = -1;
          j[2 * i + 1] = -x[i];
        }
      });
  const MarquardtResult result = fit_least_squares(problem, std::vector<double>{0, 0});
  ASSERT_TRUE(result.converged);
  double sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    sx += x[i], sxx += x[i] * x[i], sy += y[i], sxy += x[i] * y[i];
  }
  // X^T X is [[n, sx], [sx, sxx]], and det is its determinant. Its inverse is [[sxx, -sx], [-sx,
  // n]] / det, from which the expected values, errors and correlation below follow.
  const double det = n * sxx - sx * sx;
  EXPECT_NEAR(result.x[0], (sxx * sy - sx * sxy) / det, 1e-8);
  EXPECT_NEAR(result.x[1], (n * sxy - sx * sy) / det, 1e-8);
  const double variance = result.sum_of_squares / (n - 2);
  const Covariance covariance = covariance_at(problem, result.x);
  EXPECT_NEAR(covariance.errors[0], std::sqrt(variance * sxx / det), 1e-12);
  EXPECT_NEAR(covariance.errors[1], std::sqrt(variance * n / det), 1e-12);
  // The off-diagonal term -sx / det divided by the root of both diagonal terms; det cancels. Here
  // sx = 245 and sxx = 1617, giving about -0.86: raising the intercept is offset by lowering the
  // slope.
  EXPECT_NEAR(covariance.correlation[1], -sx / std::sqrt(n * sxx), 1e-12);
  EXPECT_EQ(covariance.correlation[0], 1);
}

TEST(least_squares, lorentzian_sum_errors_match_the_spread_of_repeats) {
  // Two Lorentzians (height, position, half width each) in noise: the fitted values lie within
  // three standard errors of the truth, and the standard errors agree with their spread over
  // repeats within 20 %.
  const std::vector<double> truth{100, 10, 0.5, 60, 11.5, 0.8};
  const int n = 400;
  // Returns the curve at x and, unless gradient is empty, writes its six derivatives in the order
  // of p: height, position and half width of each line.
  auto model = [](std::span<const double> p, double x, std::span<double> gradient) {
    double sum = 0;
    for (int k = 0; k < 2; ++k) {
      const double a = p[3 * k], f = p[3 * k + 1], h = p[3 * k + 2];
      const double u = x - f, d = 1 / (u * u + h * h);
      // At the centre u = 0 and the term equals a; at u = h it is a / 2, which makes h the half
      // width at half height.
      sum += a * h * h * d;
      if (!gradient.empty()) {
        gradient[3 * k] = h * h * d;
        gradient[3 * k + 1] = a * h * h * 2 * u * d * d;
        // The quotient rule gives 2 a h d - 2 a h^3 d^2, which shortens to this because 1 / d =
        // u^2 + h^2.
        gradient[3 * k + 2] = a * 2 * h * u * u * d * d;
      }
    }
    return sum;
  };
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 2);
  const int repeats = 200;
  std::vector<double> mean(6, 0), square(6, 0), error(6, 0);
  for (int repeat = 0; repeat < repeats; ++repeat) {
    std::vector<double> y(n);
    // The generator runs on between repeats, so each spectrum gets fresh noise on the same curve,
    // from 5 to 16.97.
    for (int i = 0; i < n; ++i) y[i] = model(truth, 5 + 0.03 * i, {}) + noise(random);
    FunctionProblem problem(
        6, n,
        [&](auto p, auto r) {
          for (int i = 0; i < n; ++i) r[i] = y[i] - model(p, 5 + 0.03 * i, {});
        },
        [&](auto p, auto j) {
          for (int i = 0; i < n; ++i) {
            model(p, 5 + 0.03 * i, j.subspan(6 * i, 6));
            // model writes the derivatives of the curve, but the residual subtracts the curve, so
            // the row changes sign.
            for (int k = 0; k < 6; ++k) j[6 * i + k] = -j[6 * i + k];
          }
        });
    // The start is off in all six values but keeps the lower line first. Exchanging the two lines
    // gives the same curve, and a fit that ended that way round would not match truth index by
    // index.
    const MarquardtResult result = fit_least_squares(problem, std::vector<double>{80, 10.2, 0.4, 50, 11.3, 1.0});
    ASSERT_TRUE(result.converged) << result.reason;
    const Covariance covariance = covariance_at(problem, result.x);
    for (int k = 0; k < 6; ++k) {
      // Checked on one repeat: among 1200 fitted values a few would pass three standard errors by
      // chance even with correct errors.
      if (repeat == 0) {
        EXPECT_LT(std::abs(result.x[k] - truth[k]), 3 * covariance.errors[k]) << k;
      }
      mean[k] += result.x[k] / repeats;
      square[k] += result.x[k] * result.x[k] / repeats;
      error[k] += covariance.errors[k] / repeats;
    }
  }
  for (int k = 0; k < 6; ++k) {
    // Mean square less squared mean is the variance over 200 values; the factor 200 / 199 turns it
    // into the sample variance.
    const double spread = std::sqrt((square[k] - mean[k] * mean[k]) * repeats / (repeats - 1));
    EXPECT_NEAR(error[k] / spread, 1, 0.2) << k;
  }
}

TEST(least_squares, covariance_refusals) {
  // The Jacobian is the identity, so the count alone is the ground for refusal: n - p = 0 leaves
  // nothing to estimate the noise from.
  FunctionProblem too_few(
      2, 2, [](auto x, auto r) { r[0] = x[0], r[1] = x[1]; },
      [](auto, auto j) { j[0] = 1, j[1] = 0, j[2] = 0, j[3] = 1; });
  // Three residuals pass the count, but the second column is all zeros.
  FunctionProblem blind(
      2, 3, [](auto x, auto r) { r[0] = r[1] = r[2] = x[0]; },
      [](auto, auto j) { j[0] = j[2] = j[4] = 1, j[1] = j[3] = j[5] = 0; });
  // Neither column is zero, but they are equal, so J^T J is [[3, 3], [3, 3]] with determinant 0.
  FunctionProblem twins(
      2, 3, [](auto x, auto r) { r[0] = r[1] = r[2] = x[0] + x[1]; },
      [](auto, auto j) { std::fill(j.begin(), j.end(), 1.0); });
  const std::pair<LeastSquaresProblem*, const char*> cases[] = {
      {&too_few, "2 parameters and only 2 residuals: no standard errors"},
      {&blind, "a parameter the spectrum does not depend on: no standard errors"},
      {&twins, "parameters the spectrum cannot tell apart: no standard errors"},
  };
  for (const auto& [problem, reason] : cases) {
    try {
      covariance_at(*problem, std::vector<double>{1, 1});
      // Reached when covariance_at returns without throwing, which would otherwise let the case
      // pass unnoticed.
      ADD_FAILURE() << reason;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), reason);
    }
  }
}

}  // namespace
}  // namespace krv::fitting
