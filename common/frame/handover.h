// handover.h -- the hand-over file "scratch.nmr" and the transfer to another program
//
// Handover          pause flag, auto-read flag and data-set name
// read_handover()   first thing at start-up; a data-set name that cannot name files here is refused
// ask_data_set_name()  a data-set name question, asked again until the name can name files here
// write_handover()  replaces "scratch.nmr" whole
// transfer_to()     restores the terminal, then replaces this process by a program beside our own executable
// Transfer          how a program hands over: transfer_to() in the real programs, a recorder in tests
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace krv {

class Console;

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

/// The line question `prompt` for a data-set name. A name that cannot be the stem of files in
/// the current folder (empty, holding "/" or a control character) gets one line saying why, and
/// the question again.
std::string ask_data_set_name(Console& console, std::string_view prompt);
/// Writes "scratch.nmr" whole: pause flag, auto-read flag, data-set name, each line ended by CR LF.
void write_handover(const Handover& values);

/// Replaces the running program by `program` (a lower-case name such as "krv2"), found in the
/// folder of the running program's own executable, never in the current folder. Returns only by
/// raising a Failure when the program is missing or cannot be started.
[[noreturn]] void transfer_to(std::string_view program);

/// The folder holding the running executable.
std::filesystem::path own_folder();

/// A program's way of handing over to another one. The real programs use transfer_to(); tests
/// record the name. It must not return normally: the recorder of a test throws.
using Transfer = std::function<void(std::string_view program)>;

/// What a test's Transfer throws, so that the command loop ends and the test sees the target.
struct HandedOver {
  std::string program;
};

/// A Transfer for tests: throws HandedOver{program}.
inline Transfer recording_transfer() {
  return [](std::string_view program) { throw HandedOver{std::string(program)}; };
}

}  // namespace krv
