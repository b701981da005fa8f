// least_squares.h -- Levenberg-Marquardt on a residual-and-Jacobian function of our own
//
// LeastSquaresProblem   residuals r(x) and their Jacobian, the one thing the optimiser calls
// MarquardtSettings     tolerances and the iteration limit
// fit_least_squares()   the minimum of sum r^2 nearest the start, by damped Gauss-Newton steps
// Covariance, covariance_at()   standard errors and correlation at the minimum
#pragma once

#include <span>
#include <string>
#include <vector>

namespace krv::fitting {

/// A sum of squares to minimise. The Jacobian is row by row: jacobian[i * P + p] = dr_i/dx_p.
class LeastSquaresProblem {
 public:
  virtual ~LeastSquaresProblem() = default;
  virtual int parameter_count() const = 0;
  virtual int residual_count() const = 0;
  /// The residuals at x, and their Jacobian when `jacobian` is not empty (then it has
  /// residual_count() * parameter_count() elements).
  virtual void evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) = 0;
};

struct MarquardtSettings {
  int max_iterations = 200;
  double cost_tolerance = 1e-14;   // the fall still to be had by a Gauss-Newton step, relative
  double step_tolerance = 1e-10;   // relative size of a step at which it ends
  double gradient_tolerance = 0;   // largest |J^T r| at which it ends
};

struct MarquardtResult {
  std::vector<double> x;
  double sum_of_squares = 0;
  int iterations = 0;   // steps tried, accepted or not
  int evaluations = 0;  // of the residuals
  bool converged = false;
  std::string reason;   // why it stopped
};

/// Levenberg-Marquardt with Marquardt's scaling by the diagonal of J^T J (kept at its largest
/// so far) and Nielsen's update of the damping from the ratio of actual to predicted fall, a
/// trust region in all but name. Stops converged when a full Gauss-Newton step would lower the
/// sum of squares by less than its tolerance, a step changes x by less than its tolerance, or the gradient is within its tolerance; not converged after
/// max_iterations.
MarquardtResult fit_least_squares(LeastSquaresProblem& problem, std::span<const double> start,
                                  const MarquardtSettings& settings = {});

struct Covariance {
  std::vector<double> matrix;       // P x P: sigma^2 (J^T J)^-1
  std::vector<double> errors;       // the standard error of each parameter: sqrt of the diagonal
  std::vector<double> correlation;  // P x P, 1 on the diagonal
};

/// The covariance at x from the Jacobian there, with sigma^2 = RSS / (residuals - parameters).
/// Raises a Failure where J^T J is singular (a parameter the residuals do not depend on) or
/// there are no more residuals than parameters.
Covariance covariance_at(LeastSquaresProblem& problem, std::span<const double> x);

/// Solves the symmetric positive definite system a x = b in place (a destroyed, b becomes x);
/// false where a is not positive definite.
bool solve_positive_definite(std::vector<double>& a, std::vector<double>& b, int n);

}  // namespace krv::fitting
