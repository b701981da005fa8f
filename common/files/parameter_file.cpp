// parameter_file.cpp -- the parameter file written whole and read back
#include "parameter_file.h"

#include <cmath>

#include "data_reader.h"
#include "data_writer.h"
#include "data_file_values.h"
#include "failure.h"
#include "number_form.h"

namespace krv {

// Writes a parameter set as a bare sequence of numbers and reads it back into a fresh set. The
// values carry no names, so writer and reader must visit them in the same order. The spin count
// comes first because it fixes how many shifts, couplings, basis entries and sizes follow, and it
// is checked before it serves as a loop bound. The sub-block sizes come last and are checked
// against the 2^N basis functions.
void check_spin_count(const std::string& file_name, int spin_count) {
  // The tables hold seven spins; a damaged or foreign file must not write past them.
  if (spin_count < 1 || spin_count > kMaxSpins) {
    throw Failure(file_name + ": spin count " + std::to_string(spin_count) + " outside 1.." +
                  std::to_string(kMaxSpins));
  }
}

template <typename Real>
void check_block_sizes(const std::string& file_name, const Real* sizes, int spin_count, int functions) {
  // Every state number must name a basis function of the table: whole sizes that add up to NF.
  double total = 0;
  for (int k = 0; k <= spin_count; ++k) {
    const double size = sizes[k];
    // A NaN fails the first test, being unequal even to its own rounding; an infinity fails the
    // upper limit.
    if (size != std::round(size) || size < 0 || size > kMaxSubBlock) {
      throw Failure(file_name + ": sub-block size" + general_form(size) + "is not a whole number from 0 to " +
                    std::to_string(kMaxSubBlock));
    }
    total += size;
  }
  // Whole numbers this small add up exactly in a double, so no tolerance is needed: for three
  // spins, 1 + 3 + 3 + 1 gives 8 = 2^3.
  if (total != functions) {
    throw Failure(file_name + ": sub-block sizes add up to" + general_form(total) + "instead of" +
                  general_form(functions) + "basis functions");
  }
}
template void check_block_sizes<double>(const std::string&, const double*, int, int);
template void check_block_sizes<float>(const std::string&, const float*, int, int);

void write_parameter_file(const std::string& file_name, const ParameterSet& set) {
  const int n = set.spin_count;
  DataWriter out{file_name};
  out.write_number(set.spin_count);
  out.write_number(set.spectrometer_mhz);
  for (int i = 1; i <= n; ++i) {
    out.write_number(set.shift_ppm[i]);
    out.write_number(set.shift_hz[i]);
  }
  // For three spins the order is (1,2), (1,3), (2,3); a single spin has no coupling values.
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) out.write_number(set.coupling_hz[i][j]);
  }
  for (int f = 1; f <= (1 << n); ++f) {
    for (int s = 1; s <= n; ++s) out.write_number(set.basis[f][s]);
  }
  for (int k = 0; k <= n; ++k) out.write_number(set.block_size[k]);
  out.commit(Durability::flushed);  // what a person typed: on the disk before it replaces the old file
}

template <typename Real>
ParameterSetOf<Real> read_parameter_file(const std::string& file_name, ParameterExtent extent) {
  DataReader in(file_name);
  return read_parameter_file<Real>(in, extent);
}
template ParameterSetOf<double> read_parameter_file<double>(const std::string&, ParameterExtent);
template ParameterSetOf<float> read_parameter_file<float>(const std::string&, ParameterExtent);

template <typename Real>
ParameterSetOf<Real> read_parameter_file(DataReader& in, ParameterExtent extent) {
  const std::string& file_name = in.name();
  ParameterSetOf<Real> set;
  const int n = in.read_integer();
  check_spin_count(file_name, n);
  set.spin_count = static_cast<std::int16_t>(n);
  set.spectrometer_mhz = read_value<Real>(in);
  // The tables beyond this point keep their zeros, and the rest of the file is neither read nor
  // checked.
  if (extent == ParameterExtent::through_frequency) return set;
  for (int i = 1; i <= n; ++i) {
    set.shift_ppm[i] = read_value<Real>(in);
    set.shift_hz[i] = read_value<Real>(in);
  }
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j) set.coupling_hz[j][i] = set.coupling_hz[i][j] = read_value<Real>(in);
  }
  for (int f = 1; f <= (1 << n); ++f) {
    // Spins count from 1, so the span starts at element 1 and element 0 of each row stays 0.
    read_values<Real>(in, std::span<Real>(&set.basis[f][1], static_cast<std::size_t>(n)));
  }
  if (extent == ParameterExtent::through_basis) return set;
  for (int k = 0; k <= n; ++k) set.block_size[k] = read_value<Real>(in);
  check_block_sizes(file_name, set.block_size.data(), n, 1 << n);
  return set;
}
template ParameterSetOf<double> read_parameter_file<double>(DataReader&, ParameterExtent);
template ParameterSetOf<float> read_parameter_file<float>(DataReader&, ParameterExtent);

}  // namespace krv
