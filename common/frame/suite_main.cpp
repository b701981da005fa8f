// suite_main.cpp -- the programs of the suite in one process, one after the other
#include "suite_main.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "program.h"
#include "transfer.h"

namespace krv {

namespace {

/// What an exec passes on and a program may change: the signal mask and the open descriptors, as
/// the process found them. Signal handlers need no record: after an exec every handled signal is
/// back at its default, and an ignored one stays ignored. The fault signals are left as they are:
/// no program handles them, and under the sanitizers their runtime does, from before main.
class ProcessStart {
 public:
  ProcessStart() {
    sigprocmask(SIG_BLOCK, nullptr, &mask_);
    // One poll over the low descriptors tells which are open; a descriptor passed on above them
    // is left alone all the same (see close_opened_descriptors()).
    std::array<pollfd, kWatched> watched{};
    for (int fd = 0; fd < kWatched; ++fd) watched[static_cast<std::size_t>(fd)] = pollfd{fd, 0, 0};
    if (::poll(watched.data(), watched.size(), 0) >= 0) {
      for (int fd = 0; fd < kWatched; ++fd) open_[static_cast<std::size_t>(fd)] = (watched[static_cast<std::size_t>(fd)].revents & POLLNVAL) == 0;
    } else {
      open_.set();  // unknown: none is closed
    }
  }

  /// The process as the next program would find it after an exec.
  void restore() const {
    reset_signal_handlers();
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
    close_opened_descriptors();
  }

 private:
  static constexpr int kWatched = 64;

  static void reset_signal_handlers() {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
      if (signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE || signal_number == SIGILL ||
          signal_number == SIGTRAP) {
        continue;
      }
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) != 0) continue;  // a number the C library keeps
      const bool handled = (current.sa_flags & SA_SIGINFO) != 0 ||
                           (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
      if (handled) std::signal(signal_number, SIG_DFL);
    }
  }

  /// Closes every descriptor the programs before opened: each not open at the start, and above
  /// the watched ones each that an exec would close. A program closes what it opens, so this
  /// finds nothing unless one leaked.
  void close_opened_descriptors() const {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return;
    std::vector<int> opened;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] == '.' || fd == own) continue;
      const bool passed_on = fd < kWatched ? open_[static_cast<std::size_t>(fd)] : (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0;
      if (!passed_on) opened.push_back(fd);
    }
    ::closedir(folder);
    for (int fd : opened) ::close(fd);
  }

  sigset_t mask_{};
  std::bitset<kWatched> open_;
};

std::string_view base_name(const char* path) {
  const std::string_view name(path == nullptr ? "" : path);
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

const ProgramEntry* find_entry(std::span<const ProgramEntry> programs, std::string_view name) {
  const auto found = std::find_if(programs.begin(), programs.end(), [&](const ProgramEntry& e) { return e.name == name; });
  return found == programs.end() ? nullptr : &*found;
}

}  // namespace

int run_suite_executable(std::span<const ProgramEntry> programs, int argc, char* argv[]) {
  const ProgramEntry* entry = find_entry(programs, base_name(argc > 0 ? argv[0] : nullptr));
  if (entry == nullptr) {
    std::string names;
    for (const ProgramEntry& program : programs) names += (names.empty() ? "" : ", ") + std::string(program.name);
    const std::string_view name = base_name(argc > 0 ? argv[0] : nullptr);
    report_reason(name.empty() ? programs.front().name : name,
                  "no program of the suite has this name; start it as one of " + names);
    return 2;
  }
  // With arguments a program answers its command line and ends: no transfer.
  if (argc != 1) return entry->main(argc, argv);

  // Held for the transfers of this call only: every one of them happens within it.
  std::vector<std::string_view> names;
  for (const ProgramEntry& program : programs) names.push_back(program.name);
  hold_programs(names);
  const ProcessStart start;
  std::string path = argv[0];
  for (;;) {
    char* arguments[] = {path.data(), nullptr};
    try {
      return entry->main(1, arguments);
    } catch (const NextProgram& next) {
      // The program before is unwound: its objects are gone, its files closed. What it changed
      // of the process goes back too; the next one starts outside this handler, so that a long
      // session does not grow the stack.
      start.restore();
      entry = find_entry(programs, next.program);
      path = next.path;
    }
  }
}

}  // namespace krv
