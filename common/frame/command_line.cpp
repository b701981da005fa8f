// command_line.cpp -- the arguments a program of the suite takes, and its --help text
#include "command_line.h"

#include "handover.h"

namespace krv {

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

/// The widest line of the help text: one less than the 80 columns of the screen, so that a
/// terminal never wraps it.
constexpr std::size_t kHelpWidth = 79;

/// What every program's help says about the suite: how it is started and how it is used.
constexpr std::string_view kSuiteParagraph =
    "KORIVEN simulates high-resolution NMR spectra of coupled spin-1/2 systems of 1 to 7 spins in "
    "seven programs that start one another and pass everything through files in the current "
    "folder. Start it with \"koriven\" in the folder that is to hold the data sets: koriven starts "
    "krv1, the set-up program, and from there commands start krv2 (diagonalisation), krv3 "
    "(transitions), krv4 (listing), krv5 (plotting) and krv6 (energy levels). The programs stay "
    "together in one folder, as each starts the next from the folder of its own executable. "
    "Commands are keys typed without Return; when standard input is not a terminal it is read "
    "byte by byte, so that a script can drive the suite.";

/// Where the files go: one line each, the names in a column of their own.
constexpr std::string_view kFileTable =
    "Files, all in the current folder (NAME is the name of a data set):\n"
    "  NAME.0               parameter file: the spin system and its basis functions\n"
    "  NAME.inf             info file: the sizes and Fz of the sub-blocks\n"
    "  NAME.1 .. NAME.8     sub-block files: Hamiltonian, then eigenvalues, vectors\n"
    "  NAME.lin             line file: frequency and intensity of every transition\n"
    "  NAME.sp.png .lp.png  the stick and Lorentzian plots of krv5 as pictures\n"
    "  NAME.en.png .fz.png  the energy-level and Fz-level diagrams of krv6\n"
    "  printer.prn          printed output, appended to piece by piece\n";

/// `paragraph` in lines of at most kHelpWidth characters, broken at blanks; a word longer than
/// a line stands on a line of its own.
std::string wrapped(std::string_view paragraph) {
  std::string text;
  std::size_t line_length = 0;
  std::size_t start = 0;
  while (start < paragraph.size()) {
    std::size_t end = paragraph.find(' ', start);
    if (end == std::string_view::npos) end = paragraph.size();
    const std::string_view word = paragraph.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (line_length > 0 && line_length + 1 + word.size() > kHelpWidth) {
      text += '\n';
      line_length = 0;
    }
    if (line_length > 0) {
      text += ' ';
      ++line_length;
    }
    text += word;
    line_length += word.size();
  }
  return text + '\n';
}

std::string usage_line(std::string_view program) {
  return "usage: " + std::string(program) + " [" + std::string(kHelpOption) + " | " + std::string(kVersionOption) + "]";
}

}  // namespace

CommandLineRequest read_command_line(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return CommandLineRequest::dialogue;
  if (arguments.size() == 1 && arguments[0] == kHelpOption) return CommandLineRequest::help;
  if (arguments.size() == 1 && arguments[0] == kVersionOption) return CommandLineRequest::version;
  return CommandLineRequest::usage;
}

std::string help_text(const ProgramInfo& program) {
  std::string text = usage_line(program.name) + "\n\n";
  text += wrapped(std::string(program.name) + " is " + std::string(program.description)) + "\n";
  text += wrapped(kSuiteParagraph) + "\n";
  text += wrapped("Every program after koriven reads the hand-over file " + std::string(kHandoverFile) +
                  " (the pause flag, the auto-read flag and the name of the data set) when it "
                  "starts, as koriven or the program before it left it. Started without it, a "
                  "program ends with a message that says to start the suite with koriven.") +
          "\n";
  text += kFileTable;
  text += "\n";
  text += "  " + std::string(kHelpOption) + "     shows this text and ends; no file is read or written\n";
  text += "  " + std::string(kVersionOption) + "  shows the version of the suite and ends\n";
  return text;
}

std::string usage_reason(std::string_view program, std::span<const std::string_view> arguments) {
  const bool first_accepted = !arguments.empty() && (arguments[0] == kHelpOption || arguments[0] == kVersionOption);
  const std::size_t refused = first_accepted ? 1 : 0;
  const std::string argument = refused < arguments.size() ? std::string(arguments[refused]) : "";
  return usage_line(program) + " (" + (first_accepted ? "extra" : "unknown") + " argument \"" + argument + "\")";
}

}  // namespace krv
