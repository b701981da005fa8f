// program.cpp -- the frame every executable of the suite runs in
#include "program.h"

#include <csignal>
#include <iostream>

#include "failure.h"
#include "report_line.h"

namespace krv {

void report_reason(std::string_view program, std::string_view reason) {
  // After the screen text written so far, on a line of its own.
  prepare_report_line();
  std::cerr << report_line(program, reason) << std::endl;
}

int run_program(std::string_view program, const std::function<void(Console&)>& body) {
  // A file grown past the size limit must fail its write, so that the error trap runs,
  // rather than end the program.
  std::signal(SIGXFSZ, SIG_IGN);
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
  return status;
}

}  // namespace krv
