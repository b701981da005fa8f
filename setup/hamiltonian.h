// hamiltonian.h -- the spin Hamiltonian of KRV1's spin system, one matrix element at a time
//
// SubBlockBounds          first and last basis function of a sub-block
// sub_block_bounds()      from the block size table, as HA and HD count them
// diagonal_element()      H(f,f) in Hz
// off_diagonal_element()  H(i,j) in Hz, for two basis functions of the same sub-block
#pragma once

#include "krv1.h"

namespace krv::setup {

/// Basis functions first .. last make up a sub-block; an empty sub-block has last = first - 1.
struct SubBlockBounds {
  int first = 1;
  int last = 0;
  int size() const { return last - first + 1; }
};

/// Sub-block b (1 .. NS+1) from the block sizes C(0) .. C(b-1), each rounded to the nearest
/// integer as it is added to the running bound. Raises a Failure when the block size table
/// would put the sub-block outside the basis table (a negative size, or beyond 128 functions).
SubBlockBounds sub_block_bounds(const SpinSystem& spins, int b);

/// H(f,f) = sum of J(s,s) m(f,s) over the spins, then sum of J(s,t) m(f,s) m(f,t) over the
/// pairs s < t, added in exactly this order (shift terms by increasing s, then the coupling
/// terms row by row). Raises a Failure when the sum overflows.
double diagonal_element(const SpinSystem& spins, int f);

/// H(i,j) for i != j of one sub-block: J(p,q) x .5 when the two basis functions differ in
/// exactly the two spins p < q (one alpha-beta pair exchanged), 0 otherwise.
double off_diagonal_element(const SpinSystem& spins, int i, int j);

}  // namespace krv::setup
