// data_set.h -- the file names of a data set, all in the current folder
//
// parameter_file()  name + ".0"      info_file()  name + ".inf"
// sub_block_file()  name + "." + b   line_file()  name + ".lin"
#pragma once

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

}  // namespace krv
