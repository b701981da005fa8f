// command_line.cpp -- the walk through a tool's arguments and its run
#include "tool_command_line.h"

#include "version.h"

#include <string>

#include "spectrum_options.h"

namespace krv {

// Turns a tool's arguments into calls on the callbacks of its OptionWalk, and turns the exceptions
// of a tool's run into one line on err and an exit status. The walk keeps no results of its own:
// operands and values reach the tool through the callbacks in argument order, and the returned
// request tells whether answered() has something to print or the work should go on. Bad usage
// leaves the walk as a UsageFailure, which run_command() reports with status 2 if the walk is part
// of its work.
Asked walk_arguments(std::span<const std::string_view> arguments, const OptionWalk& walk) {
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || !argument.starts_with('-') || (walk.dash_is_operand && argument == "-")) {
      walk.operand(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Only a long option carries its value after "="; "-o=x" is no option.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
    // Without "=", equals is npos and the whole argument is the option; "--points=100" splits into
    // "--points" and, further down, "100".
    const std::string_view option = argument.substr(0, equals);
    const bool asked = option == "--help" || option == "--version";
    if (asked || walk.flag(option)) {
      if (equals != std::string_view::npos) throw UsageFailure(shown(argument) + ": " + std::string(option) + " takes no value");
      if (asked) return option == "--help" ? Asked::help : Asked::version;
      continue;
    }
    if (!walk.takes_value(option)) {
      throw UsageFailure(shown(argument) + ": unknown option (see " + std::string(walk.program) + " --help)");
    }
    if (equals != std::string_view::npos) {
      walk.apply(option, argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value even if it starts with a dash, so "--from -2" passes "-2";
      // advancing i keeps it from being walked again.
      walk.apply(option, arguments[++i]);
    } else {
      throw UsageFailure(std::string(option) + ": the value is missing");
    }
  }
  return Asked::work;
}

int run_command(std::string_view program, std::ostream& out, std::ostream& err, const std::function<int()>& work) {
  try {
    const int status = work();
    out.flush();
    // Buffered output may fail only when flushed, so the stream is tested after the flush.
    if (!out) throw Failure("standard output: write error");
    return status;
  } catch (const UsageFailure& failure) {
    err << program << ": " << failure.what() << '\n';
    return 2;
  } catch (const std::exception& failure) {
    err << program << ": " << failure.what() << '\n';
    return 1;
  }
}

bool answered(Asked request, std::string_view program, std::string (*usage)(), std::ostream& out) {
  switch (request) {
    case Asked::help:
      out << usage();
      return true;
    case Asked::version:
      out << version_line(program) << '\n';
      return true;
    case Asked::work:
      break;
  }
  return false;
}

}  // namespace krv
