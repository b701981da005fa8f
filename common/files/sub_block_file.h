// sub_block_file.h -- the sub-block files of a data set, data-set name + "." + sub-block number
//
// A sub-block file has two contents, one value per line in the general number form:
//   Hamiltonian content, written by HA: the size M; the diagonal elements H(1,1) .. H(M,M) in Hz;
//     then, only when M > 1, the M(M-1)/2 elements above the diagonal row by row:
//     H(1,2) .. H(1,M), H(2,3) .. H(2,M), ..., H(M-1,M).
//   Result content, written by KRV2 for every sub-block with M > 1: the size M; the eigenvalues
//     E(1) >= .. >= E(M) in Hz; then eigenvector 1 (M components), eigenvector 2, .. eigenvector M.
// A one-function sub-block keeps its Hamiltonian content, which is also its result content: the
// eigenvalue H(1,1) and the single eigenvector component 1, for which no line is read.
//
// write_hamiltonian_block(), read_hamiltonian_block()   the Hamiltonian content
// SubBlockResultOf<Real>, write_result_block(), read_result_block()   the result content
#pragma once

#include <array>
#include <string>

#include "data_set.h"

namespace krv {

/// Writes M, the diagonal of h, then for M > 1 the elements above it row by row.
void write_hamiltonian_block(const std::string& file_name, int m, const BlockMatrix& h);

/// What a Hamiltonian reader does with a file that holds result content instead.
enum class ResultContent { read_as_hamiltonian, refuse };

/// Reads the Hamiltonian content into `a`, mirrored below the diagonal, every other element 0.
/// Returns M; a size outside smallest..35 is refused (Failure). With ResultContent::refuse, a file
/// for M > 1 that holds M·M values after its first M (eigenvectors, where a Hamiltonian has
/// M(M-1)/2) is refused with a reason that says the Hamiltonian must be written again.
int read_hamiltonian_block(const std::string& file_name, BlockMatrix& a, int smallest,
                           ResultContent result_content = ResultContent::read_as_hamiltonian);

/// The result content of one sub-block, indexed from 1.
template <typename Real>
struct SubBlockResultOf {
  int size = 0;
  std::array<Real, kMaxSubBlock + 1> energy{};  // E(1) >= .. >= E(size), Hz
  /// vector[j][a]: component a (basis function a of the sub-block) of eigenvector j.
  std::array<std::array<Real, kMaxSubBlock + 1>, kMaxSubBlock + 1> vector{};
};
using SubBlockResult = SubBlockResultOf<double>;
using SingleSubBlockResult = SubBlockResultOf<float>;

/// Writes M, the eigenvalues d(1..M), then eigenvector j = 1..M as the column z(1..M, j).
void write_result_block(const std::string& file_name, int m, const BlockVector& d, const BlockMatrix& z);

/// Which part of the result content a reader takes.
enum class ResultExtent { eigenvalues_and_vectors, eigenvalues };

/// Reads the result content into a fresh block. A size outside 1..35 is refused, and so is one
/// that differs from `expected_size` when that is given (not 0).
template <typename Real>
SubBlockResultOf<Real> read_result_block(const std::string& file_name, int expected_size = 0,
                                         ResultExtent extent = ResultExtent::eigenvalues_and_vectors);

}  // namespace krv
