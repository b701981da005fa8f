// The hand-over file reader on any bytes as "scratch.nmr", and the file written again from what
// was read.
//
// Input: the whole input is the file. A file that reads must give a name of one line within the
// line bound; written by write_handover and read again, it must give the same values when the
// name holds no control character. Failure is the only exception either may raise.
#include <cstdint>
#include <string>

#include "data_file.h"
#include "failure.h"
#include "fuzz_support.h"
#include "handover.h"

namespace krv::fuzz {
namespace {

bool holds_control(const std::string& text) {
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) return true;
  }
  return false;
}

bool same(const Handover& a, const Handover& b) {
  return a.pause_flag == b.pause_flag && a.auto_read_flag == b.auto_read_flag && a.data_set_name == b.data_set_name;
}

}  // namespace
}  // namespace krv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krv::fuzz;
  const InFolder folder(ScratchFolder::path());
  write_bytes(std::string(krv::kHandoverFile), std::string_view(reinterpret_cast<const char*>(data), size));

  krv::Handover values;
  try {
    values = krv::read_handover();
  } catch (const krv::Failure&) {
    return 0;  // not a hand-over file: refused, as it must be
  }
  expect(values.data_set_name.size() <= krv::kMaxLine, "the name stays within the line bound");
  expect(values.data_set_name.find_first_of("\r\n") == std::string::npos, "the name is one line");
  if (holds_control(values.data_set_name)) return 0;

  krv::write_handover(values);  // a Failure here is a finding: the folder is writable
  const krv::Handover again = krv::read_handover();
  expect(same(values, again), "written and read again, the hand-over file gives the same values");
  return 0;
}
