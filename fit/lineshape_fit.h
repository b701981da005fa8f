// lineshape_fit.h -- the calculated spectrum a measured one is fitted with
//
// LineSet            lines and how they move with the spin system's parameters
// LineSource         the lines as a function of the parameters: the engine, or a test's own
// ComparedPoints     the region points: their frequencies (Hz) and measured intensities
// lorentzian_lines() the spectrum of a line set at the points, with its derivatives
// LineshapeProblem   the residuals e - (s t + b) over the region points for the optimiser
// r_factor()         100 sqrt(sum (e - s t - b)^2 / sum e^2)
#pragma once

#include <span>
#include <string>
#include <vector>

#include "least_squares.h"
#include "parameters.h"

namespace krv::fitting {

/// The lines of a spin system at one point of its parameters (shifts and couplings, Hz):
/// d_frequency[line * parameter_count + p] = d(frequency)/d(parameter p), d_intensity likewise;
/// both empty when no derivatives were asked for.
struct LineSet {
  int parameter_count = 0;
  std::vector<double> frequency_hz;
  std::vector<double> intensity;
  std::vector<double> d_frequency;
  std::vector<double> d_intensity;

  int line_count() const { return static_cast<int>(frequency_hz.size()); }
};

/// The lines as a function of the spin system's parameters, in the order of the parameter table's
/// spin-system parameters (ParameterTable::spin_parameters()).
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual LineSet lines(std::span<const double> spin_parameters, bool with_derivatives) = 0;
};

struct ComparedPoints {
  std::vector<double> frequency_hz;  // falling
  std::vector<double> measured;
  /// The whole measured spectrum, evenly spaced by step_hz, and where each point lies in it: a
  /// broadened fit compares with the measured spectrum broadened as much.
  std::vector<double> whole;
  std::vector<int> index;
  double step_hz = 0;

  int count() const { return static_cast<int>(frequency_hz.size()); }
};

/// The points with their measured intensities convolved with a Lorentzian of full width
/// `broadening_hz` and area 1, cut at a hundred widths and normalised to its discrete sum. The
/// points themselves at no broadening.
ComparedPoints broadened(const ComparedPoints& points, double broadening_hz);

/// A line's contribution is left out at points where it is below this fraction of the tallest
/// line's height: under the resolution of a spectrum stored as 32-bit integers.
inline constexpr double kReachTolerance = 1.0 / (1u << 31);

/// How far a line's derivatives reach while a fit iterates: where the line stands above this
/// fraction of the tallest line. The Jacobian only steers the steps (the residuals stay whole), and
/// a line's derivatives fall off as its shape does: left out, they are 1e-5 of the tallest column
/// at most, while a seven-spin spectrum's Jacobian over 35,000 points otherwise costs every line
/// times every point times every parameter.
inline constexpr double kSteeringTolerance = 1e-5;

/// The sum over the lines of I (h/pi) / ((x - f)^2 + h^2), h half the width (each line's area is
/// its intensity), at the points. When `jacobian` is not empty it receives, row by point,
/// parameter_count + 1 columns: d/d(parameter p) through each line's frequency and intensity,
/// then d/d(width). Each line reaches only the points where it exceeds kReachTolerance of the
/// tallest line, its derivatives those where it exceeds `jacobian_tolerance` of it. Work is
/// shared among `threads` threads by stretches of points.
void lorentzian_lines(const LineSet& lines, double width_hz, std::span<const double> frequency_hz,
                      std::span<double> spectrum, std::span<double> jacobian, int threads = 1,
                      double jacobian_tolerance = kReachTolerance);

/// The residuals e - (s t + b) of the region points, t the spectrum of the lines at the linewidth
/// plus the broadening, s the scale and b a constant baseline (a measured spectrum's baseline is
/// seldom at 0, and an offset left out pulls the linewidth and the scale). Its variables are the
/// table's free parameters except the scale: the scale, if free, and the baseline are the best for
/// the other parameters at every evaluation (linear least squares, their dependence on the other
/// parameters in the Jacobian), or with `linear_as_variables` variables like the rest, the baseline
/// last (for the covariance at the end).
class LineshapeProblem : public LeastSquaresProblem {
 public:
  LineshapeProblem(LineSource& source, const ParameterTable& table, const ComparedPoints& points, double broadening_hz,
                   bool linear_as_variables = false, int threads = 1, double jacobian_tolerance = kReachTolerance);
  int parameter_count() const override { return static_cast<int>(variables_.size()) + (linear_as_variables_ ? 1 : 0); }
  int residual_count() const override { return points_.count(); }
  void evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) override;

  /// The problem's variables taken from, and put back into, the table's free values (and the
  /// baseline, where it is a variable).
  std::vector<double> variables_of(const std::vector<double>& free_values, double baseline = 0) const;
  std::vector<double> free_values_of(std::span<const double> x, double scale) const;
  /// The scale of the last evaluation (the best one where the scale is free, else the fixed one).
  double scale() const { return scale_; }
  /// The baseline of the last evaluation.
  double baseline() const { return baseline_; }
  /// The calculated spectrum s t + b of the last evaluation.
  const std::vector<double>& calculated() const { return calculated_; }

 private:
  LineSource& source_;
  const ParameterTable& table_;
  const ComparedPoints& points_;
  double broadening_hz_;
  bool linear_as_variables_;
  int threads_;
  double jacobian_tolerance_;
  std::vector<int> variables_;  // the free parameters that are variables
  std::vector<double> free_;    // the table's free values at the last evaluation
  double scale_ = 1;
  double baseline_ = 0;
  std::vector<double> model_, model_jacobian_, calculated_;
};

/// 100 sqrt(sum (e - t)^2 / sum e^2), t the calculated spectrum with its scale and baseline.
double r_factor(std::span<const double> measured, std::span<const double> calculated);

/// The broadenings fitted one after another by default (Hz): a start several linewidths off
/// finds the right minimum in the broad spectrum, which the narrower ones then refine.
inline constexpr double kDefaultBroadening[] = {3, 1, 0.3, 0};

struct LineshapeFit {
  std::vector<double> free_values;  // the table's free values, the scale included
  double baseline = 0;              // the constant baseline at the end
  double r_factor_percent = 0;      // at no broadening
  int iterations = 0;               // over all broadenings
  bool converged = false;           // the last broadening's fit converged
  std::string reason;
  Covariance covariance;            // of the free values in their order, then the baseline; empty where not had
  std::string covariance_failure;   // why there is none
  std::vector<double> calculated;   // s t + b at the points, at no broadening
};

/// The points of a broadened fit: every stride-th, stride the largest whole number of points in an
/// eighth of the broadening (a spectrum broadened that much has nothing finer to compare).
ComparedPoints thinned(const ComparedPoints& points, double broadening_hz);

/// The fit at each broadening in turn (the last should be 0), each from the one before and against
/// the measured spectrum broadened as much (broadened(), over the thinned() points), the
/// derivatives reaching as far as kSteeringTolerance, then the
/// R-factor and the covariance of all free values and the baseline at the end (the scale and the
/// baseline as variables there).
LineshapeFit fit_lineshape(LineSource& source, const ParameterTable& table, const ComparedPoints& points,
                           std::span<const double> broadening_hz, int threads = 1, const MarquardtSettings& settings = {});

}  // namespace krv::fitting
