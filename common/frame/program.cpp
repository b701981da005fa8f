// program.cpp -- the frame every executable of the suite runs in
#include "program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "report_line.h"
#include "version.h"

namespace krv {

namespace {

/// The text written whole to a descriptor, straight: no stream machinery is set up for the few
/// texts a program writes outside its console. False when it did not get through (a full device,
/// a closed descriptor).
bool write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

void report_reason(std::string_view program, std::string_view reason) {
  // After the screen text written so far, on a line of its own. When standard error is gone,
  // nothing more can be shown.
  prepare_report_line();
  write_text(STDERR_FILENO, report_line(program, reason) + "\n");
}

namespace {

/// Answers --help, --version or a command line that is refused. Returns the exit status.
int answer_command_line(const ProgramInfo& program, CommandLineRequest request,
                        std::span<const std::string_view> arguments) {
  if (request == CommandLineRequest::usage) {
    report_reason(program.name, usage_reason(program.name, arguments));
    return 2;
  }
  // A text that did not reach standard output (a full device) is no success.
  if (!write_text(STDOUT_FILENO, request == CommandLineRequest::help ? help_text(program)
                                                                     : version_line(program.name) + "\n")) {
    report_reason(program.name, "standard output: write error");
    return 1;
  }
  return 0;
}

}  // namespace

int run_program(const ProgramInfo& info, int argc, char** argv, const std::function<void(Console&)>& body) {
  std::vector<std::string_view> arguments;
  for (int k = 1; k < argc; ++k) arguments.emplace_back(argv[k]);
  // Answered before anything of the dialogue: no console, no signal handler, no file.
  const CommandLineRequest request = read_command_line(arguments);
  if (request != CommandLineRequest::dialogue) return answer_command_line(info, request, arguments);

  const std::string_view program = info.name;
  // A file grown past the size limit must fail its write, so that the error trap runs,
  // rather than end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Likewise a closed pipe on standard output: a failed write, reported on standard error.
  std::signal(SIGPIPE, SIG_IGN);
  int status = 0;
  {
    auto console = open_console();
    try {
      body(*console);
    } catch (const EndOfInput&) {
      restore_terminal();
      report_reason(program, "end of input while waiting for a key or a line");
      status = 2;
    } catch (const std::exception& failure) {
      restore_terminal();
      report_reason(program, failure.what());
      status = 1;
    }
  }
  restore_terminal();
  // Screen text that got no further than the last flush, at the program's end or before a report.
  if (status == 0 && standard_output_error() != 0) {
    report_reason(program, file_failure("standard output", standard_output_error()).what());
    status = 1;
  }
  return status;
}

}  // namespace krv
