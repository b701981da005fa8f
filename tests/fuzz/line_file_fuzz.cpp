// The line-file reader on any bytes, with any entry count, and the transition code decoded for
// every entry read.
//
// Input: bytes 0 and 1 (low byte first) give the entry count, from -3 to 3006 (count = value mod
// 3010 - 3), so that counts beyond the line table's capacity are tried too; the rest is the file.
// The file is read in single and in double precision; what reads must give finite values, the
// count asked for and a finite intensity sum, and the single-precision table must agree with the
// double one. Failure is the only exception.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "failure.h"
#include "fuzz_support.h"
#include "line_file.h"

namespace krv::fuzz {
namespace {

template <typename Real>
std::optional<LineTableOf<Real>> read_table(const std::string& path, int count) {
  try {
    return read_line_file<Real>(path, count);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

/// u is the largest integer not above the code, l its first three decimals (0.1 added first); a
/// code whose u no 16-bit state number holds is refused as an overflow.
void check_decoded(float code) {
  const float u = std::floor(code);
  StatePair pair;
  try {
    pair = decode_transition_code(code);
  } catch (const Failure&) {
    expect(!(u >= -32768.0f && u <= 32767.0f), "only a code beyond the 16-bit state numbers is refused");
    return;
  }
  expect(static_cast<float>(pair.upper) == u, "u is the integer part of the code");
  expect(pair.lower >= 0 && pair.lower <= 1000, "l is made of the first three decimals");
}

template <typename Real>
void check_table(const LineTableOf<Real>& table, int count) {
  expect(table.entries.size() == static_cast<std::size_t>(count), "as many entries as asked for");
  for (const auto& entry : table.entries) {
    expect(std::isfinite(entry.code) && std::isfinite(entry.frequency) && std::isfinite(entry.intensity),
           "finite values");
    check_decoded(static_cast<float>(entry.code));
  }
  expect(std::isfinite(table.intensity_sum), "a finite intensity sum");
}

}  // namespace
}  // namespace krv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krv::fuzz;
  FuzzInput input(data, size);
  const int count = input.take_u16() % (krv::kMaxLines + 7) - 3;
  static const std::string path = (ScratchFolder::path() / "fuzz.lin").string();
  write_bytes(path, input.rest());

  const auto single = read_table<float>(path, count);
  const auto wide = read_table<double>(path, count);
  if (count < 0 || count > krv::kMaxLines) {
    expect(!single && !wide, "a count beyond the line table is refused");
    return 0;
  }
  if (single) check_table(*single, count);
  if (wide) check_table(*wide, count);
  // Every field a float takes, a double takes.
  expect(!single || wide, "what reads in single precision reads in double");
  if (single && wide) {
    for (std::size_t i = 0; i < single->entries.size(); ++i) {
      const auto& s = single->entries[i];
      const auto& d = wide->entries[i];
      expect(agrees_in_single(s.code, d.code) && agrees_in_single(s.frequency, d.frequency) &&
                 agrees_in_single(s.intensity, d.intensity),
             "the single-precision table agrees with the double one");
    }
  }
  return 0;
}
