// spin_system.h -- a spin system as a chemist gives it, and what the engine makes of it
//
// SpinSystem     spectrometer frequency, one shift per spin, one coupling per pair, spin labels
// SubBlockStates the eigenstates of one sub-block: its basis functions, energies, eigenvectors
// EigenSystem    every sub-block of one connected system, in the suite's order
// Line           one transition: frequency, intensity, the two states it joins
//
// Spins are counted from 0 here; the suite's screens and files count them from 1. Basis functions
// are bit patterns: bit (n-1-s) set means spin s is beta, so that a sub-block's functions in
// increasing pattern order are the order KRV1 generates (spin 1 the most significant digit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krv::calculation {

struct SpinSystem {
  double spectrometer_mhz = 0;
  std::vector<std::string> labels;  // one per spin, may be empty strings
  std::vector<double> shift_ppm;    // one per spin
  /// J(s,t) = J(t,s) in Hz, n x n row by row; the diagonal is not used and stays 0.
  std::vector<double> coupling_hz;

  SpinSystem() = default;
  /// n spins at 0 ppm, no coupling, labels "1" .. "n".
  explicit SpinSystem(int n, double mhz = 0);

  int spin_count() const { return static_cast<int>(shift_ppm.size()); }
  double coupling(int s, int t) const { return coupling_hz[static_cast<std::size_t>(s) * shift_ppm.size() + t]; }
  /// Sets J(s,t) and J(t,s).
  void set_coupling(int s, int t, double hz);
  /// The shift of spin s in Hz: ppm times MHz.
  double shift_hz(int s) const { return shift_ppm[s] * spectrometer_mhz; }
};

/// A basis function: bit (n-1-s) set when spin s is beta.
using BasisPattern = std::uint64_t;

/// The eigenstates of one sub-block (the basis functions with beta_count beta spins).
struct SubBlockStates {
  int beta_count = 0;        // the suite's sub-block number is beta_count + 1
  int first_state = 1;       // state number of its first state, counted from 1 through the sub-blocks
  std::vector<BasisPattern> functions;  // in the suite's order
  std::vector<double> energy;           // Hz, non-increasing
  /// vectors[j * size + a]: component a (basis function a) of eigenvector j.
  std::vector<double> vectors;

  int size() const { return static_cast<int>(functions.size()); }
  double component(int j, int a) const { return vectors[static_cast<std::size_t>(j) * functions.size() + a]; }
};

/// Every sub-block of one system, beta_count 0 .. n.
struct EigenSystem {
  int spin_count = 0;
  std::vector<SubBlockStates> sub_blocks;
};

/// One transition between state `lower` of sub-block k-1 and state `upper` of sub-block k (state
/// numbers of its component, from 1, upper > lower): frequency E(lower) - E(upper) in Hz and the
/// intensity, scaled so that a system's intensities add up to its spin count.
struct Line {
  double frequency_hz = 0;
  double intensity = 0;
  int upper = 0;
  int lower = 0;
  int component = 0;  // which connected group of spins (calculation.h); 0 for a connected system
  int sub_block = 0;  // beta_count of the upper state's sub-block (the lower one's is one less)
};

}  // namespace krv::calculation
