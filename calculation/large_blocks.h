// large_blocks.h -- sub-blocks solved by other means than the suite's: beyond its files, and in a
// calculation that writes none. LAPACK's solvers, our own quick one, and matrix products.
//
// LargeSolver            which exact solver takes such a sub-block
// solve_large_sub_block() energies non-increasing and unit eigenvectors of one sub-block
// FunctionPositions      where each basis function (by bit pattern) lies in its sub-block
// product_moments()      the transition moments of a sub-block pair by a gather (the lowering
//                        operator on every upper vector) and one matrix product
#pragma once

#include <vector>

#include "spin_system.h"
#include "transitions.h"

namespace krv::calculation {

/// The solvers measured (bench/engine_bench.cpp): the suite's own on storage of any size, LAPACK's
/// divide and conquer (dsyevd) and its relatively robust representations (dsyevr), and our own
/// Householder reduction, implicit QL and inverse iteration, checked vector by vector and handed
/// to dsyevd where a check fails. All four are exact to the working precision.
enum class LargeSolver { suite, dsyevd, dsyevr, householder_ql };

/// The one for more than 35 functions: the fastest there as measured.
inline constexpr LargeSolver kLargeSolver = LargeSolver::dsyevd;
/// The one an in-process calculate() uses for the sub-blocks of up to 35 functions: the fastest
/// there as measured, faster than the suite's own.
inline constexpr LargeSolver kQuickSolver = LargeSolver::householder_ql;

/// h: size x size row by row, both triangles (destroyed). energy: non-increasing; vectors:
/// eigenvector j as vectors[j * size .. (j + 1) * size - 1].
void solve_large_sub_block(int size, std::vector<double>& h, std::vector<double>& energy, std::vector<double>& vectors,
                           LargeSolver solver = kLargeSolver);

/// position[f]: the place of basis function f (a bit pattern of the system's n spins) in its
/// sub-block, counted from 0; one table for every sub-block of a system.
using FunctionPositions = std::vector<int>;
FunctionPositions function_positions(const EigenSystem& solved);

/// moments[i * upper.size() + j] between lower state i and upper state j (from 0): the lowering
/// operator of all spins applied to every upper vector (`lowered`, reused storage), then the dot
/// products with every lower vector as one matrix product. Exact, but not the suite's order of
/// additions: its last digits differ from transition_moments().
void product_moments(const SubBlockStates& lower, const SubBlockStates& upper, const FunctionPositions& position,
                     std::vector<double>& moments, std::vector<double>& lowered);

}  // namespace krv::calculation
