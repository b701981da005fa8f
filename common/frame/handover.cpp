// handover.cpp -- "scratch.nmr" and the transfer between the programs of the suite
#include "handover.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "console.h"
#include "data_file.h"
#include "failure.h"

namespace krv {

namespace fs = std::filesystem;

Handover read_handover() {
  const std::string name(kHandoverFile);
  std::error_code error;
  if (!fs::exists(name, error)) {
    throw Failure(name + ": no hand-over file in this folder; start the suite with koriven");
  }
  DataReader in(name);
  Handover values;
  values.pause_flag = in.read_integer();
  values.auto_read_flag = in.read_integer();
  values.data_set_name = in.read_line();
  try {
    check_data_set_place(values.data_set_name);
  } catch (const Failure& refused) {
    throw Failure(name + ": " + refused.what());
  }
  return values;
}

std::string ask_data_set_name(Console& console, std::string_view prompt) {
  for (;;) {
    std::string name = ask_text(console, prompt);
    try {
      check_data_set_name(name);
      return name;
    } catch (const Failure& refused) {
      console.write_line(refused.what());
    }
  }
}

void write_handover(const Handover& values) {
  DataWriter out{fs::path(kHandoverFile)};
  out.write_number(values.pause_flag);
  out.write_number(values.auto_read_flag);
  out.write_line(values.data_set_name);
  // Most programs hand over what they were handed: the file is then left as it is.
  out.commit_unless_same();
}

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
