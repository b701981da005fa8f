// transfer.cpp -- replacing this process by the next program of the suite
#include "transfer.h"

#include <unistd.h>

#include <cerrno>

#include "console.h"
#include "failure.h"

namespace krv {

namespace fs = std::filesystem;

fs::path own_folder() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) throw Failure("cannot find the folder of the running program: " + error.message());
  return self.parent_path();
}

void transfer_to(std::string_view program) {
  // The next program is looked for beside our own executable, never in the current folder, so
  // that a data folder cannot decide which program runs.
  const fs::path target = own_folder() / std::string(program);
  if (::access(target.c_str(), X_OK) != 0) throw file_failure(target.string(), errno);
  // exec runs no destructors: the screen text out and the terminal mode as found first; the
  // colours stay, since the next program need not set them again.
  leave_terminal_for_transfer();
  // Screen text that did not get out ends this program here, not in the next one.
  if (const int error = standard_output_error(); error != 0) {
    throw ConsoleLost(file_failure("standard output", error).what());
  }
  const std::string path = target.string();
  char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), arguments);
  throw file_failure(path, errno);
}

}  // namespace krv
