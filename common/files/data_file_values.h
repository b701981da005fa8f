// data_file_values.h -- reading a value into a double or a single-precision target, and the
// checks the data-file readers share
#pragma once

#include <span>
#include <string>

#include "data_reader.h"

namespace krv {

/// The next numeric field into a target of the given precision.
template <typename Real>
Real read_value(DataReader& in) {
  if constexpr (sizeof(Real) == sizeof(float)) {
    return in.read_single();
  } else {
    return in.read_number();
  }
}

/// The next values.size() numeric fields into targets of the given precision.
template <typename Real>
void read_values(DataReader& in, std::span<Real> values) {
  if constexpr (sizeof(Real) == sizeof(float)) {
    in.read_singles(values);
  } else {
    in.read_numbers(values);
  }
}

/// A spin count the tables hold (1..7); a Failure naming the file otherwise.
void check_spin_count(const std::string& file_name, int spin_count);

/// Sub-block sizes C(0)..C(N) that are whole numbers from 0 to 35 and add up to `functions`
/// basis functions; a Failure naming the file otherwise.
template <typename Real>
void check_block_sizes(const std::string& file_name, const Real* sizes, int spin_count, int functions);

}  // namespace krv
