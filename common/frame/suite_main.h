// suite_main.h -- the one executable that holds the programs of the suite
//
// ProgramEntry            a program's name and its entry (the main of its own main.cpp)
// run_suite_executable()  the program named by the executable's name, then every program a
//                         transfer starts in this process, one after the other
#pragma once

#include <span>
#include <string_view>

namespace krv {

struct ProgramEntry {
  std::string_view name;  // kProgramName: "krv1"
  int (*main)(int argc, char* argv[]);
};

/// Runs the program whose name is the base name of argv[0] (the executable is installed under
/// each program's name) and returns its exit status. A transfer to a program of `programs` runs
/// that program here, after the one before has been unwound: the state it changed that an exec
/// would not pass on is put back as the process started (signal handlers, the signal mask,
/// descriptors it opened), so the next program starts as if by exec. Exit status: that of the
/// last program; 2 with one line on standard error for a name that is no program of `programs`.
/// `programs` must outlive the call.
int run_suite_executable(std::span<const ProgramEntry> programs, int argc, char* argv[]);

}  // namespace krv
