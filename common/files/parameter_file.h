// parameter_file.h -- the parameter file of a data set, data-set name + ".0"
//
// Layout, one value per line in the general number form, lines ended by CR LF:
//   N, the spin count (integer)
//   the spectrometer frequency in MHz
//   for each spin i = 1..N: its shift in ppm, then its shift in Hz
//   the coupling constants J(i,j) above the diagonal, row by row (i = 1..N-1, j = i+1..N)
//   the basis table m(f,s), function by function (f = 1..2^N), spin by spin within one (s = 1..N)
//   the sub-block sizes C(0) .. C(N)
//
// ParameterSetOf<Real>   the file's content, in double (KRV1, KRV3) or single precision
// write_parameter_file() replaces the file whole
// read_parameter_file()  reads it into a fresh set, refusing what the tables cannot hold
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data_set.h"

namespace krv {

class DataReader;

/// Spins and basis functions are counted from 1, the sub-block sizes C(k) from k = 0.
template <typename Real>
struct ParameterSetOf {
  std::int16_t spin_count = 0;  // N
  Real spectrometer_mhz = 0;
  std::array<Real, kMaxSpins + 1> shift_ppm{};
  std::array<Real, kMaxSpins + 1> shift_hz{};
  /// J(i,j) for i < j as read, mirrored to J(j,i); the diagonal is left 0.
  std::array<std::array<Real, kMaxSpins + 1>, kMaxSpins + 1> coupling_hz{};
  /// m(f,s) for f = 1 .. 2^N, s = 1 .. N: positive for alpha, negative for beta.
  std::array<std::array<Real, kMaxSpins + 1>, kMaxFunctions + 1> basis{};
  std::array<Real, kMaxSpins + 1> block_size{};
};
using ParameterSet = ParameterSetOf<double>;
using SingleParameterSet = ParameterSetOf<float>;

/// How far a reader takes the file: the listing program stops after the basis table and takes the
/// sub-block sizes from the info file; the plotting program needs only the spectrometer frequency.
enum class ParameterExtent { whole_file, through_basis, through_frequency };

void write_parameter_file(const std::string& file_name, const ParameterSet& set);

/// Reads the file into a fresh set. Refused (Failure naming the file): a spin count outside 1..7,
/// and, when the sizes are read, sub-block sizes that are not whole numbers from 0 to 35 or that
/// do not add up to the 2^N basis functions.
template <typename Real>
ParameterSetOf<Real> read_parameter_file(const std::string& file_name,
                                         ParameterExtent extent = ParameterExtent::whole_file);
/// The same from a file already opened (its first window read) by `in`, for a program that shows
/// a progress line between opening and reading it.
template <typename Real>
ParameterSetOf<Real> read_parameter_file(DataReader& in, ParameterExtent extent = ParameterExtent::whole_file);

/// The double-precision reader of KRV1 and KRV3.
inline ParameterSet read_parameters(const std::string& file_name) { return read_parameter_file<double>(file_name); }

}  // namespace krv
