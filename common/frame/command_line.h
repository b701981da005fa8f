// command_line.h -- the arguments a program of the suite takes: none for its dialogue, or
//                   --help or --version
//
// ProgramInfo          a program's name and what --help says it is for
// CommandLineRequest   what the arguments ask for
// read_command_line()  the arguments after the program name, judged
// help_text()          the text of --help
// usage_reason()       the reason of the one usage line on standard error
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace krv {

struct ProgramInfo {
  std::string_view name;         // kProgramName: "krv1"
  /// One paragraph after "<name> is ": what the program does, which files it reads and writes,
  /// where it hands over. help_text() breaks it into lines.
  std::string_view description;
};

enum class CommandLineRequest {
  dialogue,  // no arguments: the program runs as the suite starts it
  help,
  version,
  usage,     // anything else: refused with the usage line
};

/// Exactly one argument, "--help" or "--version", asks for that; no argument at all runs the
/// dialogue; every other command line is refused.
CommandLineRequest read_command_line(std::span<const std::string_view> arguments);

/// The usage, the program's description, how the suite is started and where its files go,
/// every line at most 79 characters; ends with a line end.
std::string help_text(const ProgramInfo& program);

/// "usage: krv1 [--help | --version] (unknown argument "-x")" for the first argument that is not
/// accepted, or (extra argument "y") for one after --help or --version. The usage comes first so
/// that a long argument, cut short in the report line, cannot hide it.
std::string usage_reason(std::string_view program, std::span<const std::string_view> arguments);

}  // namespace krv
