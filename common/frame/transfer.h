// transfer.h -- the transfer from one program of the suite to the next
//
// transfer_to()     restores the terminal, then replaces this process by a program beside our own executable
// Transfer          how a program hands over: transfer_to() in the real programs, a recorder in tests
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace krv {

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
