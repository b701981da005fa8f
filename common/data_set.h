// data_set.h -- the files of a data set, all in the current folder, and the readers that more
//               than one program shares
//
// parameter_file()  name + ".0"      info_file()  name + ".inf"
// sub_block_file()  name + "." + b   line_file()  name + ".lin"
// kMaxSpins, kMaxFunctions, kMaxSubBlock   the capacities of every program's tables
// BlockVector, BlockMatrix                 one sub-block, indexed from 1
// ParameterSet, read_parameters()          the parameter file, read whole
// read_hamiltonian_block()                 the Hamiltonian content of a sub-block file
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

inline std::string parameter_file(std::string_view data_set) { return std::string(data_set) + ".0"; }
inline std::string info_file(std::string_view data_set) { return std::string(data_set) + ".inf"; }
inline std::string line_file(std::string_view data_set) { return std::string(data_set) + ".lin"; }
/// Sub-block b (1 .. spins+1); b is written as plain digits without blanks.
inline std::string sub_block_file(std::string_view data_set, int b) {
  return std::string(data_set) + "." + std::to_string(b);
}

/// Seven spins, 2^7 basis functions, and 35 functions in the largest sub-block (three or four
/// beta spins of seven).
inline constexpr int kMaxSpins = 7;
inline constexpr int kMaxFunctions = 128;
inline constexpr int kMaxSubBlock = 35;

/// One sub-block: element 0 is not used.
using BlockVector = std::array<double, kMaxSubBlock + 1>;
/// a[i][k] is row i, column k.
using BlockMatrix = std::array<BlockVector, kMaxSubBlock + 1>;

/// The parameter file as it was read. Spins and basis functions are counted from 1, the block
/// sizes C(k) from k = 0.
struct ParameterSet {
  std::int16_t spin_count = 0;  // N
  double spectrometer_mhz = 0;
  std::array<double, kMaxSpins + 1> shift_ppm{};
  std::array<double, kMaxSpins + 1> shift_hz{};
  /// J(i,j) for i < j as read, mirrored to J(j,i); the diagonal is left 0.
  std::array<std::array<double, kMaxSpins + 1>, kMaxSpins + 1> coupling_hz{};
  /// m(f,s) for f = 1 .. 2^N, s = 1 .. N: positive for alpha, negative for beta.
  std::array<std::array<double, kMaxSpins + 1>, kMaxFunctions + 1> basis{};
  std::array<double, kMaxSpins + 1> block_size{};
};

/// Reads a whole parameter file: N; the frequency; per spin the shift in ppm and in Hz; the
/// couplings above the diagonal row by row; the basis table function by function; C(0) .. C(N).
/// A spin count outside 1..7 is refused (Failure): the tables hold seven spins.
ParameterSet read_parameters(const std::string& file_name);

/// Reads the Hamiltonian content of a sub-block file (the size M, the M diagonal elements, then
/// for M > 1 the elements above the diagonal row by row) into `a`, mirrored below the diagonal,
/// every other element 0. Returns M; a size outside smallest..35 is refused (Failure).
int read_hamiltonian_block(const std::string& file_name, BlockMatrix& a, int smallest);

}  // namespace krv
