// eigen.h -- eigenvalues and eigenvectors of one real symmetric sub-block of the spin Hamiltonian
//
// BlockMatrix, BlockVector   fixed-capacity storage of the suite's sub-blocks, indexed from 1
// SolverListener             the solver's progress: headings, reduction steps, eigenvalue passes,
//                            eigenvectors (KRV2 shows them; nobody listens in a silent run)
// golden_fraction()          sqrt(5) x 0.5 - 0.5, formed once when KRV2 starts
// solve()                    Householder reduction, shifted QR, inverse iteration: on the fixed
//                            storage (the suite's sub-blocks) or on storage of any size
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace krv::eigen {

/// The largest sub-block the fixed storage holds: 35 functions, the middle sub-blocks of seven
/// spins, as the suite's files have them.
inline constexpr int kCapacity = 35;

/// One sub-block: element 0 is not used. The same types as the file modules' BlockVector and
/// BlockMatrix, so that a sub-block read from a file is solved where it lies.
using BlockVector = std::array<double, kCapacity + 1>;
/// a[i][k] is row i, column k.
using BlockMatrix = std::array<BlockVector, kCapacity + 1>;

/// Guard on the eigenvalue passes: QR passes allowed for one bottom index before the solver
/// gives up. A sub-block of the suite needs a handful; the limit only stops an endless loop.
inline constexpr int kPassLimit = 1000;

/// What the solver reports as it goes, in this order: for m >= 3 heading("Tridiagonalizing the
/// matrix.") and step(i) per reduction step i = 1..m-2; then, unless the matrix is zero,
/// heading("Solving for eigenvalues.") and eigenvalue(n, d[n]) per pass; empty_line(); then
/// eigenvector(j) per eigenvector j = 1..m. A solve without a listener does no work for it.
class SolverListener {
 public:
  virtual ~SolverListener() = default;
  virtual void heading(std::string_view text) = 0;
  virtual void empty_line() = 0;
  virtual void step(int i) = 0;
  virtual void eigenvalue(int n, double value) = 0;
  virtual void eigenvector(int j) = 0;
};

double golden_fraction();

/// Eigenvalues and unit eigenvectors of one sub-block of the spin Hamiltonian.
/// [in]     m        order of the sub-block, 2..35
/// [in,out] a        block matrix; only a[i][k] with i <= k is read; destroyed (keeps the reflection vectors:
///                   a[i][i+1..m] the vector of step i, a[i][i] its scalar h, 0 where step i was skipped)
/// [out]    d        eigenvalues, d[1] >= d[2] >= ... >= d[m]
/// [out]    z        column j (z[1][j] .. z[m][j]) is the unit eigenvector of d[j]; its sign is not fixed
/// [in]     phi      the golden fraction
/// [in]     listener receives the progress (SolverListener); nullptr for a silent run
/// Raises Failure on an arithmetic fault (a result that is not finite), when an eigenvalue has not
/// converged after pass_limit passes, and for m outside 2..35.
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
/// A reduction step whose row is so small that the squares of its elements underflow to zero
/// (couplings of 1e-160 Hz and less) is skipped like a row that is zero already: the row is
/// diagonal to the working precision. A vector of a cluster of equal eigenvalues that keeps less
/// than a tenth of its length when it is orthogonalised against the earlier ones (three or more
/// equivalent spins) is computed again from a fresh start vector; all other results are those of
/// the three stages alone.
void solve(int m, BlockMatrix& a, BlockVector& d, BlockMatrix& z, double phi, SolverListener* listener = nullptr,
           int pass_limit = kPassLimit);

/// A sub-block of any order m >= 2 on storage of its size, with the same stages and every
/// operation in the same order as above, so that it gives the same digits as the fixed storage.
/// [in,out] a  m x m row by row (a[(i-1) m + (k-1)] is row i, column k); destroyed
/// [out]    d  m eigenvalues, non-increasing
/// [out]    z  eigenvector j as z[(j-1) m .. j m - 1]
void solve(int m, std::vector<double>& a, std::vector<double>& d, std::vector<double>& z, double phi,
           SolverListener* listener = nullptr, int pass_limit = kPassLimit);

}  // namespace krv::eigen
