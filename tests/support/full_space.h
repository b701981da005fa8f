// full_space.h -- every line of a spin system from a dense calculation in the whole space of 2^n
// product functions, written for the tests and independent of the engine's sub-blocks
//
// The full Hamiltonian (shift x Fz per spin, J x Fz x Fz and J/2 flip-flop per pair) is
// diagonalised whole with LAPACK; each eigenstate's Fz is that of its largest component, and
// every Fx transition between states whose Fz differ by one is a line. A term c x Fz, with c
// larger than any energy spread of one Fz, is added to the Hamiltonian before it is solved: it
// leaves the eigenvectors as they are but keeps every level of one Fz apart from every level of
// another, so that a degenerate level is never solved as a mixture of two Fz; it is taken off
// the frequencies again.
#pragma once

#include <span>
#include <vector>

namespace krv::test {

struct FullSpaceLine {
  double frequency = 0;  // E(lower) - E(upper), Hz
  double intensity = 0;  // |<u| sum of lowering operators |l>|^2 / 2^(n-1): a system's add up to n
};

/// Every transition of n spins with the given shifts (Hz) and couplings (Hz, row by row, n x n,
/// both triangles), in no particular order. Fails the test (and goes on) when LAPACK fails or
/// an eigenstate mixes Fz.
std::vector<FullSpaceLine> full_space_lines(std::span<const double> shift_hz, std::span<const double> coupling_hz);

}  // namespace krv::test
