// info_file.cpp -- the info file written whole and read back
#include "info_file.h"

#include "data_reader.h"
#include "data_writer.h"
#include "data_file_values.h"
#include "failure.h"

namespace krv {

// The spin count is taken as given: it must not exceed kMaxSpins, since both loops index the
// arrays up to and including it.
void write_info_file(const std::string& file_name, const InfoFile& info) {
  DataWriter out{file_name};
  out.write_number(info.spin_count);
  out.write_number(info.function_count);
  for (int k = 0; k <= info.spin_count; ++k) out.write_number(info.block_size[k]);
  for (int k = 0; k <= info.spin_count; ++k) out.write_number(info.block_fz[k]);
  out.commit();
}

template <typename Real>
InfoFileOf<Real> read_info_file(const std::string& file_name, InfoExtent extent) {
  DataReader in(file_name);
  return read_info_file<Real>(in, extent);
}
// The template's body is in this file, so other files can link only to the precisions instantiated
// here.
template InfoFileOf<double> read_info_file<double>(const std::string&, InfoExtent);
template InfoFileOf<float> read_info_file<float>(const std::string&, InfoExtent);

template <typename Real>
InfoFileOf<Real> read_info_file(DataReader& in, InfoExtent extent) {
  const std::string& file_name = in.name();
  InfoFileOf<Real> info;
  info.spin_count = in.read_integer();
  // Must come before the count is used: it is the shift below and the last index into arrays of
  // kMaxSpins + 1 elements.
  check_spin_count(file_name, info.spin_count);
  info.function_count = in.read_integer();
  // Each spin doubles the functions: 3 spins need 8, and a file giving 6 is refused.
  if (info.function_count != 1 << info.spin_count) {
    throw Failure(file_name + ": " + std::to_string(info.function_count) + " basis functions for " +
                  std::to_string(info.spin_count) + " spins");
  }
  for (int k = 0; k <= info.spin_count; ++k) info.block_size[k] = read_value<Real>(in);
  check_block_sizes(file_name, info.block_size.data(), info.spin_count, info.function_count);
  // The sizes are checked for either extent; stopping here leaves block_fz at its initial zeros.
  if (extent == InfoExtent::through_sizes) return info;
  for (int k = 0; k <= info.spin_count; ++k) info.block_fz[k] = read_value<Real>(in);
  return info;
}
template InfoFileOf<double> read_info_file<double>(DataReader&, InfoExtent);
template InfoFileOf<float> read_info_file<float>(DataReader&, InfoExtent);

}  // namespace krv
