// handover.h -- the hand-over file "scratch.nmr", which travels from program to program
//
// Handover          pause flag, auto-read flag and data-set name
// read_handover()   first thing at start-up; a data-set name that cannot name files here is refused
// write_handover()  replaces "scratch.nmr" whole
//
// The transfer to the next program is the frame's (transfer.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

inline constexpr std::string_view kHandoverFile = "scratch.nmr";

struct Handover {
  std::int16_t pause_flag = 0;      // 1 = pauses suppressed
  std::int16_t auto_read_flag = 0;  // 1 = the next program loads the data set by itself
  std::string data_set_name = "null";
};

/// Reads "scratch.nmr" in the current folder: two numbers, then the name as one whole line. A
/// name whose files would lie elsewhere (check_data_set_place(): empty, or holding "/") is
/// refused with a Failure naming the file: a planted hand-over file must not make a program
/// write outside the current folder.
Handover read_handover();
/// Writes "scratch.nmr" whole: pause flag, auto-read flag, data-set name, each line ended by CR LF.
void write_handover(const Handover& values);

}  // namespace krv
