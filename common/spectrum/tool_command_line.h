// tool_command_line.h -- the command line of the suite's plain tools (krvexport, krvsim, krvfit): the
//                        walk through their arguments and the run that turns a failure into one line
//
// OptionWalk, walk_arguments()   options (`--name value`, `--name=value`, `-o value`) and operands
// answered()                     --help and --version answered
// run_command()                  a tool's work, its failures reported and its exit status
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace krv {

/// What a tool makes of its arguments.
struct OptionWalk {
  std::string_view program;          // named in "unknown option (see PROGRAM --help)"
  bool dash_is_operand = true;       // "-" alone is an operand (standard input), not an option
  std::function<void(std::string_view)> operand;
  /// Sets an option that takes no value; false when `option` is none of them.
  std::function<bool(std::string_view)> flag = [](std::string_view) { return false; };
  std::function<bool(std::string_view)> takes_value;
  std::function<void(std::string_view option, std::string_view value)> apply;
};

enum class Asked { work, help, version };

/// A tool's command line: what it was asked, and the options of its work.
template <typename Options>
struct ToolCommandLine {
  Asked request = Asked::work;
  Options options;
};

/// Walks the arguments after the program name: operands and options in any order, "--" ending
/// the options; --help and --version take effect where they stand (the rest is not read). Raises
/// a UsageFailure naming the option or the argument.
Asked walk_arguments(std::span<const std::string_view> arguments, const OptionWalk& walk);

/// Answers --help with `usage()` and --version with the suite's version line, both on `out`;
/// false, with nothing written, when the request is the tool's work.
bool answered(Asked request, std::string_view program, std::string (*usage)(), std::ostream& out);

/// Runs `work` (which returns the exit status), then flushes `out`. A UsageFailure is one line on
/// `err` and status 2; any other failure one line and status 1.
int run_command(std::string_view program, std::ostream& out, std::ostream& err, const std::function<int()>& work);

}  // namespace krv
