// parameters.h -- the parameters of a fit: which there are, which are held, which are shared
//
// FitParameter     a shift (Hz inside the fit), a coupling (Hz), the linewidth (Hz) or the scale
// ParameterTable   every parameter, and the free values the optimiser moves
// parameter_name() how --fix, --same and the output name a parameter
#pragma once

#include <span>
#include <string>
#include <vector>

#include "failure.h"

namespace krv::fitting {

struct FitParameter {
  enum class Kind { shift, coupling, linewidth, scale };
  Kind kind = Kind::shift;
  int s = 0;  // the spin of a shift, the first spin of a coupling (from 0)
  int t = 0;  // the second spin of a coupling
  std::string name;  // a shift by its spin's label, a coupling as LABEL1-LABEL2, "linewidth", "scale"
  double value = 0;  // Hz for shifts, couplings and the linewidth
};

/// Every parameter of a fit in the order shifts (spin by spin), couplings (as listed),
/// linewidth, scale; and the free values: each free value stands for one parameter or for a
/// group of parameters that share it (--same), each fixed parameter keeps its value.
class ParameterTable {
 public:
  /// `parameters` in the order above. Raises a Failure for a name in `fixed` or `shared` that
  /// is no parameter, a parameter named twice in `shared` groups, a shared group of fewer than
  /// two names or of parameters of different kinds, or one that is partly fixed.
  ParameterTable(std::vector<FitParameter> parameters, const std::vector<std::string>& fixed,
                 const std::vector<std::vector<std::string>>& shared);

  const std::vector<FitParameter>& parameters() const { return parameters_; }
  int free_count() const { return static_cast<int>(free_members_.size()); }
  /// The parameters free value v stands for.
  const std::vector<int>& members(int v) const { return free_members_[v]; }
  /// The free value that parameter k follows, or -1 when it is fixed.
  int free_of(int k) const { return free_of_[k]; }
  /// The free value's name: its first parameter's.
  const std::string& free_name(int v) const { return parameters_[free_members_[v].front()].name; }
  FitParameter::Kind free_kind(int v) const { return parameters_[free_members_[v].front()].kind; }
  /// The free values at the start: the first member's value (shared ones start at their mean).
  std::vector<double> start_values() const { return start_; }

  /// Every parameter's value for the free values given.
  std::vector<double> values_of(std::span<const double> free_values) const;
  /// The spin-system parameters only (shifts and couplings), in the table's order.
  std::vector<double> spin_parameters(std::span<const double> free_values) const;
  int spin_parameter_count() const { return spin_count_; }
  /// The free value of the linewidth or the scale, or -1 when it is fixed.
  int linewidth_free() const { return free_of(spin_count_); }
  int scale_free() const { return free_of(spin_count_ + 1); }
  double linewidth(std::span<const double> free_values) const;
  double scale(std::span<const double> free_values) const;

 private:
  std::vector<FitParameter> parameters_;
  std::vector<int> free_of_;
  std::vector<std::vector<int>> free_members_;
  std::vector<double> start_;
  int spin_count_ = 0;  // shifts and couplings
  int index_of(const std::string& name, std::string_view option) const;
};

}  // namespace krv::fitting
