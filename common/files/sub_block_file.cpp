// sub_block_file.cpp -- the Hamiltonian and the result content of a sub-block file
#include "sub_block_file.h"

#include "data_reader.h"
#include "data_writer.h"
#include "data_file_values.h"
#include "failure.h"

namespace krv {

namespace {

/// A size the 35 rows and columns of a sub-block hold, and at least `smallest`.
void check_size(const std::string& file_name, int m, int smallest) {
  if (m < smallest || m > kMaxSubBlock) {
    throw Failure(file_name + ": sub-block size " + std::to_string(m) + " outside " + std::to_string(smallest) +
                  ".." + std::to_string(kMaxSubBlock));
  }
}

/// The values left in the file, counted field by field.
int remaining_values(DataReader& in) {
  int count = 0;
  while (!in.at_end()) {
    in.read_number();
    ++count;
  }
  return count;
}

}  // namespace

void write_hamiltonian_block(const std::string& file_name, int m, const BlockMatrix& h) {
  DataWriter out{file_name};
  out.write_number(m);
  for (int i = 1; i <= m; ++i) out.write_number(h[i][i]);
  for (int i = 1; i < m; ++i) {
    for (int j = i + 1; j <= m; ++j) out.write_number(h[i][j]);
  }
  out.commit();
}

int read_hamiltonian_block(const std::string& file_name, BlockMatrix& a, int smallest, ResultContent result_content) {
  DataReader in(file_name);
  const int m = in.read_integer();
  check_size(file_name, m, smallest);
  for (auto& row : a) row.fill(0);
  std::array<double, kMaxSubBlock + 1> diagonal;
  in.read_numbers(std::span<double>(&diagonal[1], static_cast<std::size_t>(m)));
  for (int i = 1; i <= m; ++i) a[i][i] = diagonal[i];
  for (int i = 1; i < m; ++i) {
    // Row i above the diagonal, then mirrored below it.
    in.read_numbers(std::span<double>(&a[i][i + 1], static_cast<std::size_t>(m - i)));
    for (int j = i + 1; j <= m; ++j) a[j][i] = a[i][j];
  }
  // Eigenvectors are M·M values where the upper triangle has M(M-1)/2: the file was rewritten by
  // a diagonalisation, and solving it again would give a spectrum that looks right and is not.
  if (result_content == ResultContent::refuse && m > 1 &&
      remaining_values(in) == m * m - m * (m - 1) / 2) {
    throw Failure(file_name +
                  ": holds eigenvalues and eigenvectors, not a Hamiltonian; write the Hamiltonian again with HA");
  }
  return m;
}

void write_result_block(const std::string& file_name, int m, const BlockVector& d, const BlockMatrix& z) {
  DataWriter out{file_name};
  out.write_number(m);
  for (int i = 1; i <= m; ++i) out.write_number(d[i]);
  for (int j = 1; j <= m; ++j) {
    for (int i = 1; i <= m; ++i) out.write_number(z[i][j]);
  }
  out.commit();
}

template <typename Real>
SubBlockResultOf<Real> read_result_block(const std::string& file_name, int expected_size, ResultExtent extent) {
  DataReader in(file_name);
  SubBlockResultOf<Real> block;
  block.size = in.read_integer();
  // The state numbering follows the sub-block sizes of the data set: a file of another size
  // would give states that belong to another sub-block.
  if (expected_size != 0 && block.size != expected_size) {
    throw Failure(file_name + ": sub-block of " + std::to_string(block.size) + " functions; the parameter file gives " +
                  std::to_string(expected_size));
  }
  check_size(file_name, block.size, 1);
  const int m = block.size;
  read_values<Real>(in, std::span<Real>(&block.energy[1], static_cast<std::size_t>(m)));
  if (m == 1) {
    block.vector[1][1] = 1;
    return block;
  }
  if (extent == ResultExtent::eigenvalues) return block;
  for (int j = 1; j <= m; ++j) {
    read_values<Real>(in, std::span<Real>(&block.vector[j][1], static_cast<std::size_t>(m)));
  }
  return block;
}
template SubBlockResultOf<double> read_result_block<double>(const std::string&, int, ResultExtent);
template SubBlockResultOf<float> read_result_block<float>(const std::string&, int, ResultExtent);

}  // namespace krv
