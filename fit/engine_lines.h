// engine_lines.h -- the lines a fit compares, from the calculation engine
//
// system_at()        the spin system at a point of the fit's spin parameters (shifts in Hz)
// engine_parameter() a fit's shift or coupling as the engine's derivatives name it
// EngineLines        the lines and their derivatives, each group of coupled spins solved on its own
#pragma once

#include <span>
#include <vector>

#include "calculation.h"
#include "derivatives.h"
#include "lineshape_fit.h"
#include "parameters.h"

namespace krv::fitting {

/// `start` with the table's spin parameters set to `values` (the table's order, Hz): a shift
/// becomes ppm at the spectrometer frequency, a coupling is set on both halves.
calculation::SpinSystem system_at(const calculation::SpinSystem& start, const ParameterTable& table,
                                  std::span<const double> values);

/// A shift or a coupling of the table; its spins renumbered by `spin_in_group` (-1: none).
calculation::Parameter engine_parameter(const FitParameter& parameter, std::span<const int> spin_in_group);

/// Lines weaker than this many times the strongest are left out of the model: forbidden lines of
/// equivalent spins and the far-off combination lines, below any measured spectrum's noise.
inline constexpr double kWeakestModelLine = 1e-6;

/// The lines of the spin system at the table's spin parameters, with d(frequency) and
/// d(intensity) by each (Hz). Spins that no coupling joins are solved apart; a fitted coupling
/// joins its spins even at 0, so that its derivative is had and the groups stay the same through
/// the fit.
class EngineLines : public LineSource {
 public:
  EngineLines(calculation::SpinSystem start, const ParameterTable& table);
  LineSet lines(std::span<const double> spin_parameters, bool with_derivatives) override;
  const std::vector<std::vector<int>>& groups() const { return groups_; }

 private:
  struct Group {
    std::vector<int> spins;
    std::vector<int> table_parameter;                // the table's spin parameters of this group
    std::vector<calculation::Parameter> parameters;  // the same, in the group's spin numbers
  };
  calculation::SpinSystem start_;
  const ParameterTable& table_;
  std::vector<std::vector<int>> groups_;
  std::vector<Group> work_;
};

}  // namespace krv::fitting
