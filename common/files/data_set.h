// data_set.h -- the files of a data set, all in the current folder, and the capacities of the
//               tables that hold them
//
// parameter_file()  name + ".0"      info_file()  name + ".inf"
// sub_block_file()  name + "." + b   line_file()  name + ".lin"
// kMaxSpins, kMaxFunctions, kMaxSubBlock   the capacities of every program's tables
// BlockVector, BlockMatrix                 one sub-block, indexed from 1
//
// Each file format has its own module, which both writes and reads it: parameter_file.h,
// info_file.h, sub_block_file.h, line_file.h, and handover.h for "scratch.nmr".
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "file_names.h"

namespace krv {

/// The name of a data-set file: the data-set name and its ending. A data-set name holding a
/// control character (a NUL would cut the file name short) is refused here, before any file
/// name is shown or used.
inline std::string data_set_file(std::string_view data_set, std::string_view ending) {
  check_data_set_name(data_set);
  std::string name(data_set);
  name += ending;
  return name;
}
inline std::string parameter_file(std::string_view data_set) { return data_set_file(data_set, ".0"); }
inline std::string info_file(std::string_view data_set) { return data_set_file(data_set, ".inf"); }
inline std::string line_file(std::string_view data_set) { return data_set_file(data_set, ".lin"); }
/// Sub-block b (1 .. spins+1); b is written as plain digits without blanks.
inline std::string sub_block_file(std::string_view data_set, int b) {
  return data_set_file(data_set, "." + std::to_string(b));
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

}  // namespace krv
