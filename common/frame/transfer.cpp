// transfer.cpp -- the next program of the suite, in this process or in its place
#include "transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "console.h"
#include "failure.h"

namespace krv {

namespace fs = std::filesystem;

namespace {

/// The programs this executable holds, for the life of the process; none until
/// run_suite_executable() names them.
std::span<const std::string_view> held_programs;

/// True when the program may run in this process: this executable holds it, the file found
/// beside us is this executable (a sibling of another build is started as it is), and exec is not
/// forced.
bool runs_here(std::string_view program, const fs::path& target) {
  if (std::find(held_programs.begin(), held_programs.end(), program) == held_programs.end()) return false;
  const char* forced = std::getenv("KRV_TRANSFER");
  if (forced != nullptr && std::string_view(forced) == "exec") return false;
  struct stat sibling {}, self {};
  if (::stat(target.c_str(), &sibling) != 0 || ::stat("/proc/self/exe", &self) != 0) return false;
  return sibling.st_dev == self.st_dev && sibling.st_ino == self.st_ino;
}

}  // namespace

fs::path own_folder() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw Failure("cannot find the folder of the running program: " + error.message());
  return self.parent_path();
}

void hold_programs(std::span<const std::string_view> programs) { held_programs = programs; }

void transfer_to(std::string_view program) {
  // The next program is looked for beside our own executable, never in the current folder, so
  // that a data folder cannot decide which program runs.
  const fs::path target = own_folder() / std::string(program);
  if (::access(target.c_str(), X_OK) != 0) throw file_failure(target.string(), errno);
  // Either way the screen text is out and the terminal mode is as it was found; the colours
  // stay, since the next program need not set them again.
  leave_terminal_for_transfer();
  // Screen text that did not get out ends this program here, not in the next one.
  if (const int error = standard_output_error(); error != 0) {
    throw ConsoleLost(file_failure("standard output", error).what());
  }
  std::string path = target.string();
  if (runs_here(program, target)) throw NextProgram{std::string(program), std::move(path)};
  char* const arguments[] = {path.data(), nullptr};
  ::execv(path.c_str(), arguments);
  throw file_failure(path, errno);
}

}  // namespace krv
