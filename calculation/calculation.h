// calculation.h -- the spectrum of a spin system in one call: the engine's front door
//
// Components     the groups of spins that couplings connect, directly or through others
// solve_system() every sub-block of one connected system diagonalised
// lines_of()     every transition of a solved system
// calculate()    the line list of any spin system: each connected group solved on its own
//
// The engine knows no console, no file and no dialogue; what it cannot do it raises as a Failure.
#pragma once

#include <functional>
#include <vector>

#include "spin_system.h"

namespace krv::calculation {

/// Spins that no non-zero coupling joins, directly or through others, fall into separate groups;
/// each group's spins in increasing order, groups ordered by their first spin.
std::vector<std::vector<int>> connected_groups(const SpinSystem& system);

/// The spin system of one group: its spins in the group's order, their couplings.
SpinSystem subsystem(const SpinSystem& system, const std::vector<int>& spins);

/// How the sub-blocks are solved.
struct SolveOptions {
  /// Every Hamiltonian element, eigenvalue and eigenvector component rounded to the digits the
  /// suite's files keep (16 significant), where KRV1 writes and KRV2 reads a sub-block and where
  /// KRV2 writes and KRV3 reads it: the line list is then the one the chain of programs gives, to
  /// the last bit. Off: every value keeps all its bits.
  bool as_suite_files = false;
};

/// Every sub-block of `system` (taken as one, connected or not) built and diagonalised: the
/// suite's own solver where a sub-block fits the suite's files, the fastest exact one beyond.
EigenSystem solve_system(const SpinSystem& system);
EigenSystem solve_system(const SpinSystem& system, const SolveOptions& options);

/// Every transition between neighbouring sub-blocks of a solved system, in the line file's order
/// (sub-block pair by pair, lower state by lower state, upper state by upper state). The moments
/// of sub-blocks that fit the suite's files are added up as KRV3 adds them: its digits.
std::vector<Line> lines_of(const EigenSystem& solved, int component = 0);

/// A whole spin system: each connected group solved on its own, its lines in lines_of()'s order.
/// With as_suite_files the lines are those of lines_of(), to the last bit; without, the moments
/// of every sub-block pair are formed by one matrix product, exact but not in KRV3's order of
/// additions, so that the last digits of the intensities may differ.
struct Calculation {
  std::vector<std::vector<int>> groups;  // connected_groups()
  std::vector<EigenSystem> solved;       // one per group
  std::vector<Line> lines;               // every group's lines, group after group
};
Calculation calculate(const SpinSystem& system);
Calculation calculate(const SpinSystem& system, const SolveOptions& options);

/// The value as a data file keeps it: unchanged when at most 16 significant digits read back to
/// it, else rounded to 16 significant digits (the general number form, read back).
double as_written(double value);

}  // namespace krv::calculation
