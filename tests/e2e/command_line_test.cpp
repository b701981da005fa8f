// Every built program of the suite started with arguments, each run in an empty folder: --help
// and --version answer on standard output with status 0, every other command line is refused
// with one usage line and status 2, and none of them reads or writes a file. A working program
// that read the hand-over file would fail here, as the folder has none; the launcher would
// create it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "version.h"

namespace krv::test {
namespace {

/// The programs as CMake lists them in KRV_PROGRAMS.
std::vector<std::string> built_programs() {
  std::vector<std::string> names;
  std::istringstream list(KRV_PROGRAM_NAMES);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

/// The programs of the dialogue; krvexport and krvsim have command lines of their own.
std::vector<std::string> dialogue_programs() {
  std::vector<std::string> names = built_programs();
  std::erase(names, "krvexport");
  std::erase(names, "krvsim");
  return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " [" + argument + "]";
  return text;
}

/// Runs `program` with `arguments` and no input in a fresh empty folder, and expects the folder
/// to be empty afterwards.
ProcessResult run_in_empty_folder(const std::string& program, const std::vector<std::string>& arguments) {
  TempFolder folder;
  const ProcessResult run = run_suite(program, "", arguments, 10);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << program << describe(arguments) << " left a file";
  return run;
}

TEST(suite_command_line, the_list_holds_the_seven_programs_and_the_tools) {
  const std::vector<std::string> names = built_programs();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"koriven", "krv1", "krv2", "krv3", "krv4", "krv5", "krv6", "krvexport", "krvsim"}));
}

TEST(suite_command_line, version_is_the_suites_one_version_for_every_program) {
  for (const std::string& program : built_programs()) {
    const ProcessResult run = run_in_empty_folder(program, {"--version"});
    EXPECT_EQ(run.exit_status, 0) << program << ": " << run.err;
    EXPECT_EQ(run.out, program + " (KORIVEN) " + std::string(kSuiteVersion) + "\n");
    EXPECT_EQ(run.err, "") << program;
  }
}

TEST(suite_command_line, help_says_what_the_program_is_how_the_suite_starts_and_where_files_go) {
  std::set<std::string> texts;
  for (const std::string& program : dialogue_programs()) {
    const ProcessResult run = run_in_empty_folder(program, {"--help"});
    EXPECT_EQ(run.exit_status, 0) << program << ": " << run.err;
    EXPECT_EQ(run.err, "") << program;
    const std::string& help = run.out;
    EXPECT_TRUE(help.starts_with("usage: " + program + " [--help | --version]\n\n")) << help;
    EXPECT_TRUE(contains(help, "\n" + program + " is the ")) << help;
    for (const char* part : {"Start it with \"koriven\"", "current folder", "scratch.nmr", "NAME.0", "NAME.inf",
                             "NAME.1 .. NAME.8", "NAME.lin", "printer.prn", "NAME.sp.png .lp.png",
                             "NAME.en.png .fz.png", "--version"}) {
      EXPECT_TRUE(contains(help, part)) << program << " --help lacks " << part;
    }
    EXPECT_TRUE(help.ends_with("\n"));
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << program << ": " << line;
      EXPECT_FALSE(line.ends_with(" ")) << program << ": " << line;
    }
    texts.insert(help);
  }
  EXPECT_EQ(texts.size(), dialogue_programs().size()) << "two programs share one help text";
}

TEST(suite_command_line, any_other_command_line_gives_one_usage_line_and_status_2) {
  struct Case {
    std::vector<std::string> arguments;
    std::string complaint;  // after the usage, in parentheses
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"-h"}, "unknown argument \"-h\""},
      {{"help"}, "unknown argument \"help\""},
      {{"--help=yes"}, "unknown argument \"--help=yes\""},
      {{"--HELP"}, "unknown argument \"--HELP\""},
      {{""}, "unknown argument \"\""},
      {{"TEST"}, "unknown argument \"TEST\""},  // a data-set name is not taken from the command line
      {{"TEST", "--help"}, "unknown argument \"TEST\""},
      {{"--help", "--version"}, "extra argument \"--version\""},
      {{"--version", "x"}, "extra argument \"x\""},
      {{"a\nb\x01"}, "unknown argument \"a\\nb\\x01\""},  // still one line
  };
  for (const std::string& program : dialogue_programs()) {
    for (const Case& c : cases) {
      const ProcessResult run = run_in_empty_folder(program, c.arguments);
      EXPECT_EQ(run.exit_status, 2) << program << describe(c.arguments);
      EXPECT_EQ(run.out, "") << program << describe(c.arguments);
      EXPECT_EQ(run.err, program + ": usage: " + program + " [--help | --version] (" + c.complaint + ")\n");
    }
  }
}

// ---- on a terminal --------------------------------------------------------------------------

/// A pseudo-terminal whose output is passed on unchanged (no CR before LF), so that what a
/// program writes on it can be compared with what it writes on a pipe.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("pseudo-terminal slave not opened");
    termios mode{};
    tcgetattr(slave_, &mode);
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
    tcsetattr(slave_, TCSANOW, &mode);
  }
  ~PseudoTerminal() {
    close(slave_);
    close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  termios mode() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode;
  }

  /// Runs `program` with the terminal as its standard input, output and error; returns what it
  /// wrote there, and its exit status in `status`.
  std::string run(const std::string& program, const std::vector<std::string>& arguments, int& status) {
    const std::string path = (bin_folder() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      for (int fd : {0, 1, 2}) dup2(slave_, fd);
      close(slave_);
      close(master_);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = false;
    status = -1;
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      // Read while the program runs, so that it never waits on a full terminal buffer; once
      // it has ended, what it wrote is all there.
      if (poll(&ready, 1, ended ? 0 : 50) > 0 && (ready.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
          output.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
      }
      if (ended) break;
      int raw_status = 0;
      if (waitpid(child, &raw_status, WNOHANG) == child) {
        ended = true;
        status = WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : 128 + WTERMSIG(raw_status);
      } else if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ADD_FAILURE() << program << " did not end on the terminal";
        break;
      }
    }
    return output;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// On a terminal the console would set its colours and its raw mode: the answers must leave both
// alone and write on the terminal exactly what they write on a pipe.
TEST(suite_command_line, on_a_terminal_the_answers_leave_screen_and_mode_alone) {
  for (const std::string& program : dialogue_programs()) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--bogus"}}) {
      const ProcessResult piped = run_in_empty_folder(program, arguments);
      TempFolder folder;
      PseudoTerminal terminal;
      const termios before = terminal.mode();
      int status = -1;
      const std::string shown = terminal.run(program, arguments, status);
      EXPECT_EQ(status, piped.exit_status) << program << describe(arguments);
      EXPECT_EQ(shown, piped.out + piped.err) << program << describe(arguments);
      EXPECT_TRUE(same_mode(terminal.mode(), before)) << program << describe(arguments) << " changed the mode";
      EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << program << describe(arguments) << " left a file";
    }
  }
}

}  // namespace
}  // namespace krv::test
