// line_fit.h -- shifts and couplings fitted to observed line frequencies
//
// ObservedLine         a measured line: its frequency, weight and, where known, its two states
// read_observed_lines()   the CSV file of --lines
// StateTracker         states followed through the iterations by their eigenvectors
// assign_lines()       unassigned lines matched to the nearest calculated line of the start
// LineProblem          the weighted residuals observed - calculated frequency
// fit_lines()          the fit, its rms, its covariance
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "calculation.h"
#include "least_squares.h"
#include "parameters.h"

namespace krv::fitting {

/// One observed line. States are numbered through the whole system's sub-blocks from 1, the
/// lower state in the sub-block of one beta spin fewer; 0 where not given.
struct ObservedLine {
  double frequency_hz = 0;
  double weight = 1;
  int upper = 0;
  int lower = 0;
};

/// A CSV file whose header holds `frequency_hz` and optionally `weight`, `upper` and `lower` (both
/// or neither), in any order; an empty state field leaves that line unassigned. Raises a Failure
/// "PATH: reason" for a file that is not such a table or holds no line.
std::vector<ObservedLine> read_observed_lines(const std::filesystem::path& path);

/// States of a solved system followed from one step to the next: each state is identified by
/// its eigenvector at the last accepted step, and at a new step it is the state of its sub-block
/// whose eigenvector overlaps that one most (each taken once), whatever the order of energies.
class StateTracker {
 public:
  /// The states to follow, by their numbers in `start` (from 1).
  StateTracker(const calculation::EigenSystem& start, std::span<const int> states);
  /// The state numbers in `solved` of the followed states, in the order given; with `accept`
  /// their eigenvectors there become the ones the next step is compared with.
  std::vector<int> follow(const calculation::EigenSystem& solved, bool accept);

 private:
  struct Followed {
    int sub_block = 0;
    std::vector<double> vector;
  };
  std::vector<Followed> followed_;  // each state once
  std::vector<int> position_;       // the followed state of each number given
};

/// Every observed line given its states: the lines without them take the nearest lines of `start`
/// (of at least kWeakestModelLine of the strongest, not already assigned), each calculated line at
/// most once, so that the sum of the squared distances is least (in frequency order; the closest
/// pair first would push a cluster's other lines onto the wrong neighbours). Raises a Failure
/// for a state pair that is no transition of the system or more lines than calculated ones.
std::vector<ObservedLine> assign_lines(const calculation::EigenSystem& start, std::vector<ObservedLine> observed);

/// The residuals sqrt(weight) (observed - calculated) of assigned lines. The variables are the
/// table's free values, which must all be shifts and couplings. The states are followed from the
/// last accepted point (the last evaluation with a Jacobian) to the new one in steps of at most
/// kFollowingStepHz in any parameter: over a long step of a strongly coupled system, states
/// that mix on the way would otherwise be lost. Steps of a tenth of a hertz still jumped an
/// avoided crossing of the seven strongly coupled spins of the tests; a fiftieth follows it.
inline constexpr double kFollowingStepHz = 0.02;

class LineProblem : public LeastSquaresProblem {
 public:
  LineProblem(const calculation::SpinSystem& start, const ParameterTable& table, std::vector<ObservedLine> assigned);
  int parameter_count() const override { return table_.free_count(); }
  int residual_count() const override { return static_cast<int>(observed_.size()); }
  void evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) override;
  /// The calculated frequencies and the followed states of the last evaluation.
  const std::vector<double>& calculated() const { return calculated_; }
  const std::vector<ObservedLine>& states() const { return current_; }

 private:
  calculation::SpinSystem start_;
  const ParameterTable& table_;
  std::vector<ObservedLine> observed_;
  std::vector<int> state_list_;  // upper, lower of each line in turn, as at the start
  StateTracker tracker_;
  std::vector<double> calculated_;
  std::vector<ObservedLine> current_;
  std::vector<double> accepted_;  // the spin parameters of the last accepted point
};

struct LineFit {
  std::vector<double> free_values;
  std::vector<ObservedLine> lines;       // as assigned at the end (states of the fitted system)
  std::vector<double> calculated_hz;     // one per line, at the end
  double rms_hz = 0;                     // of observed - calculated, unweighted
  int iterations = 0;
  bool converged = false;
  std::string reason;
  Covariance covariance;
  std::string covariance_failure;
};

/// Fits the table's free values (shifts and couplings only) to the observed lines from `start`.
/// Raises a Failure when the linewidth or the scale is free or there are more free values than
/// lines.
LineFit fit_lines(const calculation::SpinSystem& start, const ParameterTable& table, std::vector<ObservedLine> observed,
                  const MarquardtSettings& settings = {});

}  // namespace krv::fitting
