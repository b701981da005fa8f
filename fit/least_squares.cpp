// least_squares.cpp -- the Levenberg-Marquardt iteration and the covariance at its end
#include "least_squares.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "failure.h"

namespace krv::fitting {
namespace {

// Fits parameters by damped Gauss-Newton steps and turns the Jacobian at the end point into
// standard errors. Both jobs rest on the same helpers: normal_equations() condenses residuals and
// Jacobian into J^T J and J^T r, and the Cholesky pair factors and solves the p x p systems built
// from them. fit_least_squares() asks the problem for residuals alone at a trial point, and for
// the Jacobian only at the start and once a step is accepted, an order that a problem with state
// of its own can build on.
double sum_of_squares(std::span<const double> r) { return std::inner_product(r.begin(), r.end(), r.begin(), 0.0); }

/// J^T J (full, symmetric) and J^T r.
void normal_equations(std::span<const double> jacobian, std::span<const double> r, int p, std::vector<double>& jtj,
                      std::vector<double>& jtr) {
  jtj.assign(static_cast<std::size_t>(p) * p, 0.0);
  jtr.assign(p, 0.0);
  const std::size_t n = r.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = &jacobian[i * p];
    for (int a = 0; a < p; ++a) {
      if (row[a] == 0) continue;
      jtr[a] += row[a] * r[i];
      for (int b = a; b < p; ++b) jtj[a * p + b] += row[a] * row[b];
    }
  }
  // Only b >= a was summed above. The lower half has to be filled in because cholesky() reads
  // nothing but the lower triangle.
  for (int a = 0; a < p; ++a) {
    for (int b = 0; b < a; ++b) jtj[a * p + b] = jtj[b * p + a];
  }
}

/// The Cholesky factor L (lower) of a in place; false where a is not positive definite.
bool cholesky(std::vector<double>& a, int n) {
  for (int j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    // Written as !(d > 0) so that a NaN pivot fails along with a zero or negative one. For {4, 2,
    // 2, 1} the first column becomes 2 and 1, and the second pivot is 1 - 1 = 0: singular, so
    // false.
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / d;
    }
  }
  return true;
}

// Solves L L^T x = b inside b: forward through L, then backward through L^T, read as l[k * n + i].
// The upper triangle, where cholesky() leaves old entries, is not touched.
void cholesky_solve(const std::vector<double>& l, std::vector<double>& b, int n) {
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) b[i] -= l[i * n + k] * b[k];
    b[i] /= l[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) b[i] -= l[k * n + i] * b[k];
    b[i] /= l[i * n + i];
  }
}

double norm(std::span<const double> v) { return std::sqrt(sum_of_squares(v)); }

}  // namespace

// On false, a may be partly factored while b is unchanged, so another attempt needs a fresh copy
// of a.
bool solve_positive_definite(std::vector<double>& a, std::vector<double>& b, int n) {
  if (!cholesky(a, n)) return false;
  cholesky_solve(a, b, n);
  return true;
}

// Each turn solves (J^T J + damping * D) step = -J^T r and tries the step. At the top of a turn
// result.x, cost, jtj and jtr belong to the same point; they change together, on acceptance only.
MarquardtResult fit_least_squares(LeastSquaresProblem& problem, std::span<const double> start,
                                  const MarquardtSettings& settings) {
  const int p = problem.parameter_count();
  const int n = problem.residual_count();
  MarquardtResult result;
  result.x.assign(start.begin(), start.end());
  std::vector<double> r(n), jacobian(static_cast<std::size_t>(n) * p), trial_r(n), trial_x(p);
  std::vector<double> jtj, jtr, scale(p, 0.0);
  problem.evaluate(result.x, r, jacobian);
  result.evaluations = 1;
  double cost = sum_of_squares(r);
  normal_equations(jacobian, r, p, jtj, jtr);
  double damping = 0;
  double growth = 2;
  for (int a = 0; a < p; ++a) damping = std::max(damping, jtj[a * p + a]);
  damping *= 1e-3;
  while (true) {
    if (cost == 0) {
      result.converged = true;
      result.reason = "the residuals are 0";
      break;
    }
    double gradient = 0;
    for (const double g : jtr) gradient = std::max(gradient, std::abs(g));
    if (gradient <= settings.gradient_tolerance) {
      result.converged = true;
      result.reason = "the gradient is within its tolerance";
      break;
    }
    // Tested after the two checks above, so a start with zero residuals converges even with
    // max_iterations at 0. Failed factorisations count as iterations too, which keeps the loop
    // finite.
    if (result.iterations >= settings.max_iterations) {
      result.reason = "no convergence in " + std::to_string(settings.max_iterations) + " iterations";
      break;
    }
    ++result.iterations;
    for (int a = 0; a < p; ++a) scale[a] = std::max(scale[a], jtj[a * p + a]);
    std::vector<double> a = jtj, step(p);
    for (int k = 0; k < p; ++k) {
      a[k * p + k] += damping * std::max(scale[k], 1e-300);
      step[k] = -jtr[k];
    }
    // Nothing was evaluated, so x stays and the next turn rebuilds a and step. growth doubles with
    // each failure or rejection in a row, multiplying the damping by 2, then 4, then 8.
    if (!solve_positive_definite(a, step, p)) {
      damping = std::max(damping * growth, 1e-300);
      growth *= 2;
      continue;
    }
    for (int k = 0; k < p; ++k) trial_x[k] = result.x[k] + step[k];
    problem.evaluate(trial_x, trial_r, {});
    ++result.evaluations;
    const double trial_cost = sum_of_squares(trial_r);
    // The fall of the quadratic model: -(2 g.step + step.A.step) = step.(damping D step - g), times 2.
    double predicted = 0;
    for (int k = 0; k < p; ++k) predicted += step[k] * (damping * std::max(scale[k], 1e-300) * step[k] - jtr[k]);
    const double actual = cost - trial_cost;
    // A sum that is not finite counts as a rejection, so a step into overflowing residuals is
    // shortened instead of ending the fit. predicted > 0 guards the division.
    if (std::isfinite(trial_cost) && actual >= 0 && predicted > 0) {
      const double ratio = actual / predicted;
      result.x = trial_x;
      problem.evaluate(result.x, r, jacobian);
      ++result.evaluations;
      cost = sum_of_squares(r);
      normal_equations(jacobian, r, p, jtj, jtr);
      // The most an undamped Gauss-Newton step could still gain, g^T (J^T J)^-1 g: a damped step
      // that gains little says nothing of the distance to the minimum, this does.
      std::vector<double> factor = jtj, newton = jtr;
      // Solved on copies, since the solver overwrites both arguments and the next turn needs jtj
      // and jtr. Where J^T J is singular neither test below can hold, and the iteration goes on.
      const bool newton_step = solve_positive_definite(factor, newton, p);
      const bool small_fall =
          newton_step && std::inner_product(jtr.begin(), jtr.end(), newton.begin(), 0.0) <= settings.cost_tolerance * cost;
      // Likewise the step: the Gauss-Newton step's size, not the damped one's.
      const bool small_step = newton_step && norm(newton) <= settings.step_tolerance * (norm(result.x) + settings.step_tolerance);
      // A ratio of 1 gives the floor of 1/3, a ratio of 0.5 leaves the damping as it is, and a
      // ratio near 0 gives 1 - (-1) = 2: a step accepted for almost no gain still raises it.
      damping *= std::max(1.0 / 3.0, 1 - std::pow(2 * ratio - 1, 3));
      growth = 2;
      if (small_fall || small_step) {
        result.converged = true;
        result.reason = small_step ? "the step is within its tolerance" : "the sum of squares no longer falls";
        break;
      }
    } else {
      // Here the damped step itself is measured: repeated rejections have shrunk it until another
      // trial would hardly move x.
      if (norm(step) <= settings.step_tolerance * (norm(result.x) + settings.step_tolerance)) {
        result.converged = true;
        result.reason = "no smaller sum of squares within the step tolerance";
        break;
      }
      damping *= growth;
      growth *= 2;
    }
  }
  result.sum_of_squares = cost;
  return result;
}

Covariance covariance_at(LeastSquaresProblem& problem, std::span<const double> x) {
  const int p = problem.parameter_count();
  const int n = problem.residual_count();
  if (n <= p) {
    throw Failure(std::to_string(p) + " parameters and only " + std::to_string(n) + " residuals: no standard errors");
  }
  std::vector<double> r(n), jacobian(static_cast<std::size_t>(n) * p), jtj, jtr;
  problem.evaluate(x, r, jacobian);
  normal_equations(jacobian, r, p, jtj, jtr);
  const double variance = sum_of_squares(r) / (n - p);
  // Scaled to a unit diagonal first: parameters of very different size stay well conditioned.
  std::vector<double> d(p);
  for (int a = 0; a < p; ++a) {
    if (!(jtj[a * p + a] > 0)) throw Failure("a parameter the spectrum does not depend on: no standard errors");
    d[a] = 1 / std::sqrt(jtj[a * p + a]);
  }
  // With J^T J = {4, 2, 2, 100}, d is {0.5, 0.1} and l becomes {1, 0.1, 0.1, 1}. The factors d[a]
  // * d[b] come back in when the matrix is filled below.
  std::vector<double> l(jtj);
  for (int a = 0; a < p; ++a) {
    for (int b = 0; b < p; ++b) l[a * p + b] *= d[a] * d[b];
  }
  if (!cholesky(l, p)) throw Failure("parameters the spectrum cannot tell apart: no standard errors");
  Covariance covariance;
  covariance.matrix.assign(static_cast<std::size_t>(p) * p, 0.0);
  // Solving for one unit vector after another gives the inverse column by column.
  for (int b = 0; b < p; ++b) {
    std::vector<double> column(p, 0.0);
    column[b] = 1;
    cholesky_solve(l, column, p);
    for (int a = 0; a < p; ++a) covariance.matrix[a * p + b] = variance * column[a] * d[a] * d[b];
  }
  covariance.errors.resize(p);
  covariance.correlation.resize(static_cast<std::size_t>(p) * p);
  for (int a = 0; a < p; ++a) covariance.errors[a] = std::sqrt(covariance.matrix[a * p + a]);
  for (int a = 0; a < p; ++a) {
    for (int b = 0; b < p; ++b) {
      covariance.correlation[a * p + b] = covariance.matrix[a * p + b] / (covariance.errors[a] * covariance.errors[b]);
    }
  }
  return covariance;
}

}  // namespace krv::fitting
