// derivatives.h -- how every line moves with the shifts and couplings, for the fitter
//
// Parameter          a shift (Hz) or a coupling (Hz) of a spin system
// line_derivatives() d(frequency)/d(parameter) and d(intensity)/d(parameter) for every line
#pragma once

#include <vector>

#include "spin_system.h"

namespace krv::calculation {

/// A parameter of the Hamiltonian: the shift of spin s in Hz, or the coupling J(s,t) in Hz.
struct Parameter {
  enum class Kind { shift, coupling };
  Kind kind = Kind::shift;
  int s = 0;
  int t = 0;  // coupling only
};

/// For each line (in the order given) and each parameter p (in the order given):
/// frequency[line * P + p] = d(frequency)/d(p), intensity[line * P + p] = d(intensity)/d(p).
struct LineDerivatives {
  int parameter_count = 0;
  std::vector<double> frequency;
  std::vector<double> intensity;
};

/// `lines` must belong to `solved` (their component is ignored); the eigenvectors of a sub-block
/// must be orthonormal. Frequencies by Hellmann-Feynman from the eigenvectors; intensities by
/// first-order perturbation of the eigenvectors. States of one sub-block whose energies agree
/// within 1e-9 of the largest energy are a degenerate group: no mixing inside it (no derivative
/// divides by a vanishing energy difference), so the intensities of the lines that two groups span
/// are right as a sum, and each of those lines moves with the cluster's intensity-weighted centre.
/// A Failure for a parameter or a line that is not part of the system.
LineDerivatives line_derivatives(const EigenSystem& solved, const std::vector<Line>& lines,
                                 const std::vector<Parameter>& parameters);

}  // namespace krv::calculation
