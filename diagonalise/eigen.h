// eigen.h -- eigenvalues and eigenvectors of one real symmetric sub-block of the spin Hamiltonian
//
// BlockMatrix, BlockVector   fixed-capacity storage, indexed from 1 (element 0 unused)
// golden_fraction()          sqrt(5) x 0.5 - 0.5, formed once when KRV2 starts
// solve()                    Householder reduction, shifted QR, inverse iteration
#pragma once

#include "console.h"
#include "data_set.h"

namespace krv::eigen {

/// The largest sub-block: 35 functions, the middle sub-blocks of seven spins.
inline constexpr int kCapacity = kMaxSubBlock;

/// Guard on the eigenvalue passes: QR passes allowed for one bottom index before the solver
/// gives up. A sub-block of the suite needs a handful; the limit only stops an endless loop.
inline constexpr int kPassLimit = 1000;

using krv::BlockMatrix;  // a[i][k] is row i, column k
using krv::BlockVector;

double golden_fraction();

/// Eigenvalues and unit eigenvectors of one sub-block of the spin Hamiltonian.
/// [in]     m        order of the sub-block, 2..35
/// [in,out] a        block matrix; only a[i][k] with i <= k is read; destroyed (keeps the reflection vectors:
///                   a[i][i+1..m] the vector of step i, a[i][i] its scalar h, 0 where step i was skipped)
/// [out]    d        eigenvalues, d[1] >= d[2] >= ... >= d[m]
/// [out]    z        column j (z[1][j] .. z[m][j]) is the unit eigenvector of d[j]; its sign is not fixed
/// [in]     phi      the golden fraction
/// [in]     console  receives the progress lines:
///                   for m >= 3 an empty line, "Tridiagonalizing the matrix.", an empty line and
///                   "Step: i" per reduction step i = 1..m-2; then, unless the matrix is zero, an empty
///                   line, "Solving for eigenvalues.", an empty line and "E( n ) = d[n]" per pass;
///                   an empty line; "Processing eigenvector j" per eigenvector j = 1..m
/// Raises Failure on an arithmetic fault (a result that is not finite), when an eigenvalue has not
/// converged after kPassLimit passes, and for m outside 2..35.
///
/// Stages: (1) Householder reduction of the upper triangle to a tridiagonal T, forward from row 1;
/// (2) eigenvalues of T by shifted QR with plane rotations, deflating from the bottom, then sorted
/// into non-increasing order; (3) one vector per eigenvalue by inverse iteration on T, transformed
/// back with the stored reflections, orthogonalised within its cluster and normalised.
///
/// Internal constants: precision constant epsilon = 1e-10; matrix norm = largest absolute row sum
/// of T; deflation tolerance TOL = epsilon x norm; vector scale s4 = sqrt(m) x epsilon; cluster
/// separation SEP = (norm / (sqrt(epsilon) x m)) x 1e-6; start-vector step delta = epsilon x phi;
/// at least 2 and at most 5 solves per eigenvector.
///
/// A zero matrix (norm 0) skips stage 2 and takes the eigenvalues 0 with the unit vectors.
/// A vector of a cluster of equal eigenvalues that keeps less than a tenth of its length when it
/// is orthogonalised against the earlier ones (three or more equivalent spins) is computed again
/// from a fresh start vector; all other results are those of the three stages alone.
void solve(int m, BlockMatrix& a, BlockVector& d, BlockMatrix& z, double phi, Console& console);

/// The same with another pass limit (tests of the guard).
void solve(int m, BlockMatrix& a, BlockVector& d, BlockMatrix& z, double phi, Console& console, int pass_limit);

}  // namespace krv::eigen
