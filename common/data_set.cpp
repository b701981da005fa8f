// data_set.cpp -- the parameter file and the Hamiltonian content of a sub-block file, read back
#include "data_set.h"

#include "data_file.h"
#include "failure.h"

namespace krv {

ParameterSet read_parameters(const std::string& file_name) {
  DataReader in(file_name);
  ParameterSet set;
  const int n = in.read_integer();
  // The tables hold seven spins; a damaged or foreign file must not write past them.
  if (n < 1 || n > kMaxSpins) {
    throw Failure(file_name + ": spin count " + std::to_string(n) + " outside 1.." + std::to_string(kMaxSpins));
  }
  set.spin_count = static_cast<std::int16_t>(n);
  set.spectrometer_mhz = in.read_number();
  for (int i = 1; i <= n; ++i) {
    set.shift_ppm[i] = in.read_number();
    set.shift_hz[i] = in.read_number();
  }
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) set.coupling_hz[j][i] = set.coupling_hz[i][j] = in.read_number();
  }
  for (int f = 1; f <= (1 << n); ++f) {
    for (int s = 1; s <= n; ++s) set.basis[f][s] = in.read_number();
  }
  for (int k = 0; k <= n; ++k) set.block_size[k] = in.read_number();
  return set;
}

int read_hamiltonian_block(const std::string& file_name, BlockMatrix& a, int smallest) {
  DataReader in(file_name);
  const int m = in.read_integer();
  // A damaged file must not make the matrix reach beyond its 35 rows and columns.
  if (m < smallest || m > kMaxSubBlock) {
    throw Failure(file_name + ": sub-block size " + std::to_string(m) + " outside " + std::to_string(smallest) +
                  ".." + std::to_string(kMaxSubBlock));
  }
  for (auto& row : a) row.fill(0);
  for (int i = 1; i <= m; ++i) a[i][i] = in.read_number();
  for (int i = 1; i < m; ++i) {
    for (int j = i + 1; j <= m; ++j) a[j][i] = a[i][j] = in.read_number();
  }
  return m;
}

}  // namespace krv
