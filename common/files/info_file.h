// info_file.h -- the info file of a data set, data-set name + ".inf", written by HA
//
// Layout, one value per line in the general number form, lines ended by CR LF:
//   N, the spin count (integer)
//   2^N, the function count NF (integer)
//   the sub-block sizes C(0) .. C(N), sub-block 1 first
//   the Fz values F(0) .. F(N) of sub-blocks 1 .. N+1
//
// InfoFileOf<Real>   the file's content, in double or single precision
// write_info_file()  replaces the file whole
// read_info_file()   reads it into a fresh object, refusing what disagrees with itself
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data_set.h"

namespace krv {

class DataReader;

template <typename Real>
struct InfoFileOf {
  std::int16_t spin_count = 0;      // N
  std::int16_t function_count = 0;  // NF
  std::array<Real, kMaxSpins + 1> block_size{};  // C(k), k = 0..N
  std::array<Real, kMaxSpins + 1> block_fz{};    // F(k), k = 0..N
};
using InfoFile = InfoFileOf<double>;
using SingleInfoFile = InfoFileOf<float>;

void write_info_file(const std::string& file_name, const InfoFile& info);

/// How much of the file a program reads: all of it, or (KRV5, KRV6, which compute or need no Fz
/// values) up to the sub-block sizes, so that what follows them is never looked at.
enum class InfoExtent { whole, through_sizes };

/// Refused (Failure naming the file): a spin count outside 1..7, a function count that is not
/// 2^N, sub-block sizes that are not whole numbers from 0 to 35 or do not add up to NF.
template <typename Real>
InfoFileOf<Real> read_info_file(const std::string& file_name, InfoExtent extent = InfoExtent::whole);
/// The same from a file already opened (its first window read) by `in`, for a program that shows
/// the file's name between opening and reading it.
template <typename Real>
InfoFileOf<Real> read_info_file(DataReader& in, InfoExtent extent = InfoExtent::whole);

}  // namespace krv
