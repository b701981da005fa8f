// spin_hamiltonian.h -- the spin Hamiltonian, one sub-block at a time
//
// diagonal_element()      H(f,f) in Hz from a basis function's z-components and the couplings
// off_diagonal_element()  H(i,j) in Hz for two basis functions of one sub-block
// exchange_element()      J(p,q) x .5, the element between two functions that exchange spins p, q
// sub_block_functions()   the basis functions of a sub-block in the suite's order, as bit patterns
// sub_block_hamiltonian() one sub-block of a SpinSystem, dense, both triangles
//
// The element formulas work on any basis table, so that KRV1 can form them on the table of
// doubles a user may have corrected by hand (CB) as well as on generated bit patterns. Spins are
// counted from 1 in the element formulas, as the basis table counts them.
#pragma once

#include <cstdint>
#include <vector>

#include "failure.h"
#include "spin_system.h"

namespace krv::calculation {

/// H(f,f) = sum over s of J(s,s) m(s), then sum over s < t of J(s,t) m(s) m(t), added in exactly
/// this order (shift terms by increasing s, then the coupling terms row by row, each as
/// (J(s,t) m(s)) m(t)). m(s) is the z-component of spin s (1..n) in the function; J(s,t) the
/// coupling in Hz, J(s,s) the shift of spin s in Hz. Raises a Failure when the sum overflows.
template <typename SpinZ, typename Coupling>
double diagonal_element(int n, const SpinZ& m, const Coupling& j) {
  double h = 0;
  // Shift terms: the shift in Hz times the spin's Fz.
  for (int s = 1; s <= n; ++s) h += j(s, s) * m(s);
  // Coupling terms: the coupling constant times the product of the two z-components.
  for (int s = 1; s < n; ++s) {
    for (int t = s + 1; t <= n; ++t) h += j(s, t) * m(s) * m(t);
  }
  return checked(h, "Hamiltonian element");
}

/// J(p,q) x .5: the element between two functions that differ by one exchanged alpha-beta pair
/// of spins p and q.
template <typename Coupling>
double exchange_element(int p, int q, const Coupling& j) {
  return checked(j(p, q) * 0.5, "Hamiltonian element");
}

/// H(a,b) for two different functions of one sub-block, given by their z-components ma(s) and
/// mb(s): exchange_element(p, q) when they differ in exactly the two spins p < q, 0 otherwise.
/// The spins are compared from spin 1 upwards; a third difference makes the element vanish.
template <typename SpinZA, typename SpinZB, typename Coupling>
double off_diagonal_element(int n, const SpinZA& ma, const SpinZB& mb, const Coupling& j) {
  int p = 0;
  int q = 0;
  for (int s = 1; s <= n; ++s) {
    if (ma(s) == mb(s)) continue;
    if (p == 0) {
      p = s;
    } else if (q == 0) {
      q = s;
    } else {
      return 0;
    }
  }
  if (q == 0) return 0;
  return exchange_element(p, q, j);
}

/// The z-components of a bit pattern: m(s) = -.5 when spin s (1..n) is beta, else +.5.
struct PatternSpinZ {
  BasisPattern pattern = 0;
  int n = 0;
  double operator()(int s) const { return (pattern >> (n - s)) & 1U ? -0.5 : 0.5; }
};

/// The couplings of a SpinSystem counted from 1, with the shift in Hz on the diagonal.
struct SystemCouplings {
  const SpinSystem& system;
  double operator()(int s, int t) const {
    return s == t ? system.shift_hz(s - 1) : system.coupling(s - 1, t - 1);
  }
};

/// C(n, k): the size of the sub-block with k beta spins.
std::int64_t sub_block_size(int n, int k);

/// The functions with `beta_count` beta spins of n, by increasing pattern: the order KRV1
/// generates (inside a sub-block, the base-2 number of the spins, spin 1 the highest digit).
std::vector<BasisPattern> sub_block_functions(int n, int beta_count);

/// The Hamiltonian of one sub-block in its functions' order, size x size row by row, both
/// triangles filled (the element formulas above).
std::vector<double> sub_block_hamiltonian(const SpinSystem& system, const std::vector<BasisPattern>& functions);

}  // namespace krv::calculation
