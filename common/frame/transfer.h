// transfer.h -- the transfer from one program of the suite to the next
//
// transfer_to()     restores the terminal, then runs a program beside our own executable: in this
//                   process when this executable holds it, else by replacing this process
// NextProgram       what transfer_to() throws for a program run in this process
// hold_programs()   the programs this executable holds (suite_main.h sets them)
// Transfer          how a program hands over: transfer_to() in the real programs, a recorder in tests
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace krv {

/// Runs `program` (a lower-case name such as "krv2") found in the folder of the running
/// program's own executable, never in the current folder. When that file is this very executable
/// and it holds the program, the program runs in this process: transfer_to() throws NextProgram,
/// which unwinds the running program up to run_suite_executable(). Otherwise, or when the
/// environment variable KRV_TRANSFER is "exec", the program replaces this process. Returns only by
/// raising a Failure when the program is missing or cannot be started.
[[noreturn]] void transfer_to(std::string_view program);

/// The folder holding the running executable.
std::filesystem::path own_folder();

/// What transfer_to() throws when the next program runs in this process. It is no std::exception,
/// so that no error trap and no frame takes it for a failure; only run_suite_executable() catches
/// it, once the running program's stack is unwound.
struct NextProgram {
  std::string program;  // its name, as the suite's executable knows it
  std::string path;     // beside our own executable: what it would have been started as
};

/// The names of the programs this executable holds; the array must outlive every transfer. An
/// executable that calls it never holds any program: every transfer is an exec.
void hold_programs(std::span<const std::string_view> programs);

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
