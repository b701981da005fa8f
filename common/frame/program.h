// program.h -- the frame every executable of the suite runs in
//
// run_program()   answers --help and --version, or opens the console, runs the program, and
//                 turns every way out into an exit status
// report_reason() the error trap's one line on standard error
#pragma once

#include <functional>
#include <string_view>

#include "command_line.h"
#include "console.h"

namespace krv {

/// Judges the command line first. --help and --version write their text on standard output and
/// return 0; any other argument writes the usage line "<program>: usage: ..." on standard error
/// and returns 2. Either way nothing else happens: no file is read or written, the console is not
/// opened and the terminal keeps its mode.
///
/// Without arguments, runs `body` with the console of this process and the terminal restored on
/// every way out (normal end, uncaught failure, Ctrl-C). Exit status: 0 at a normal end; 2 when
/// input ended while a key or line was awaited; 1 for a failure no trap caught (such as a missing
/// hand-over file), reported on standard error as "<program>: <reason>".
int run_program(const ProgramInfo& program, int argc, char** argv, const std::function<void(Console&)>& body);

/// Writes "<program>: <reason>" as one line on standard error.
void report_reason(std::string_view program, std::string_view reason);

}  // namespace krv
