// large_blocks.h -- sub-blocks beyond the suite's files: LAPACK's solvers and matrix products
//
// LargeSolver            which exact solver takes a sub-block of more than 35 functions
// solve_large_sub_block() energies non-increasing and unit eigenvectors of one large sub-block
// pair_moments()         the transition moments of a sub-block pair: the suite's sums for the
//                        sub-blocks of its files, a sparse map and a dense product beyond
#pragma once

#include <vector>

#include "spin_system.h"
#include "transitions.h"

namespace krv::calculation {

/// The solvers measured for large sub-blocks (bench/engine_bench.cpp): the suite's own on storage
/// of any size, LAPACK's divide and conquer (dsyevd) and its relatively robust representations
/// (dsyevr). All three are exact to the working precision.
enum class LargeSolver { suite, dsyevd, dsyevr };

/// The one solve_system() uses: the fastest of the three as measured.
inline constexpr LargeSolver kLargeSolver = LargeSolver::dsyevd;

/// h: size x size row by row, both triangles (destroyed). energy: non-increasing; vectors:
/// eigenvector j as vectors[j * size .. (j + 1) * size - 1].
void solve_large_sub_block(int size, std::vector<double>& h, std::vector<double>& energy, std::vector<double>& vectors,
                           LargeSolver solver = kLargeSolver);

/// moment[i * upper.size() + j] between lower state i and upper state j (from 0).
std::vector<double> pair_moments(const SubBlockStates& lower, const SubBlockStates& upper, const LoweringMap& map);

}  // namespace krv::calculation
