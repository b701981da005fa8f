// lineshape.h -- the calculated spectrum a measured one is fitted with
//
// LineSet            lines and how they move with the spin system's parameters
// LineSource         the lines as a function of the parameters: the engine, or a test's own
// ComparedPoints     the region points: their frequencies (Hz) and measured intensities
// lorentzian_lines() the spectrum of a line set at the points, with its derivatives
// LineshapeProblem   the residuals e - s t over the region points for the optimiser
// r_factor()         100 sqrt(sum (e - s t)^2 / sum e^2)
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

/// The sum over the lines of I (h/pi) / ((x - f)^2 + h^2), h half the width (each line's area is
/// its intensity), at the points. When `jacobian` is not empty it receives, row by point,
/// parameter_count + 1 columns: d/d(parameter p) through each line's frequency and intensity,
/// then d/d(width). Each line reaches only the points where it exceeds kReachTolerance of the
/// tallest line. Work is shared among `threads` threads by stretches of points.
void lorentzian_lines(const LineSet& lines, double width_hz, std::span<const double> frequency_hz,
                      std::span<double> spectrum, std::span<double> jacobian, int threads = 1);

/// The residuals e - s t of the region points, t the spectrum of the lines at the linewidth plus
/// the broadening. Its variables are the table's free parameters except the scale: the scale, if
/// free, is the best for the other parameters at every evaluation (linear least squares), or
/// with `scale_as_variable` a variable like the rest (for the covariance at the end).
class LineshapeProblem : public LeastSquaresProblem {
 public:
  LineshapeProblem(LineSource& source, const ParameterTable& table, const ComparedPoints& points, double broadening_hz,
                   bool scale_as_variable = false, int threads = 1);
  int parameter_count() const override { return static_cast<int>(variables_.size()); }
  int residual_count() const override { return points_.count(); }
  void evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) override;

  /// The problem's variables taken from, and put back into, the table's free values.
  std::vector<double> variables_of(const std::vector<double>& free_values) const;
  std::vector<double> free_values_of(std::span<const double> x, double scale) const;
  /// The scale of the last evaluation (the best one where the scale is free, else the fixed one).
  double scale() const { return scale_; }
  /// The calculated spectrum s t of the last evaluation.
  const std::vector<double>& calculated() const { return calculated_; }

 private:
  LineSource& source_;
  const ParameterTable& table_;
  const ComparedPoints& points_;
  double broadening_hz_;
  bool scale_as_variable_;
  int threads_;
  std::vector<int> variables_;  // the free parameters that are variables
  std::vector<double> free_;    // the table's free values at the last evaluation
  double scale_ = 1;
  std::vector<double> model_, model_jacobian_, calculated_;
};

/// 100 sqrt(sum (e - t)^2 / sum e^2).
double r_factor(std::span<const double> measured, std::span<const double> calculated);

/// The broadenings fitted one after another by default (Hz): a start several linewidths off
/// finds the right minimum in the broad spectrum, which the narrower ones then refine.
inline constexpr double kDefaultBroadening[] = {3, 1, 0.3, 0};

struct LineshapeFit {
  std::vector<double> free_values;  // the table's free values, the scale included
  double r_factor_percent = 0;      // at no broadening
  int iterations = 0;               // over all broadenings
  bool converged = false;           // the last broadening's fit converged
  std::string reason;
  Covariance covariance;            // of the free values, in their order; empty where not had
  std::string covariance_failure;   // why there is none
  std::vector<double> calculated;   // s t at the points, at no broadening
};

/// The fit at each broadening in turn (the last should be 0), each from the one before and against
/// the measured spectrum broadened as much (broadened()), then the
/// R-factor and the covariance of all free values at the end (scale as a variable there).
LineshapeFit fit_lineshape(LineSource& source, const ParameterTable& table, const ComparedPoints& points,
                           std::span<const double> broadening_hz, int threads = 1, const MarquardtSettings& settings = {});

}  // namespace krv::fitting
