/*
 * Gives tests a scratch folder, raw file access, deliberate damage to data files, and two ways of
 * running a program. In-process runs use a console held in memory and end when the hand-over
 * exception is caught; process runs fork and exec a built program and exchange its standard
 * streams through pipes. The file helpers build on each other: lines are split from the raw bytes,
 * edited, then joined again with CR LF. Most helpers report trouble as a non-fatal test failure
 * and still return a value, so callers carry on after one.
 */
#include "test_support.h"

#include "failure.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace krv::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() : previous_(fs::current_path()) {
  std::random_device seed;
  for (;;) {
    // create_directory returns false when the name already exists, so the loop draws another
    // number; a real error such as a missing parent throws instead of looping.
    path_ = fs::temp_directory_path() / ("krv-test-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
    if (fs::create_directory(path_)) break;
  }
  fs::current_path(path_);
}

TempFolder::~TempFolder() {
  // The process leaves the folder before it is removed, and the error-code overloads keep a failed
  // cleanup from throwing out of the destructor.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

// Binary mode keeps CR LF as stored. A file that cannot be opened yields an empty string, not a
// failure.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::string text = read_file(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // " 1 \r\n\r\nab\r\n" gives " 1 ", "" and "ab": start moves 0, 5, 7, 11 and stops at the size,
  // so the final CR LF adds no empty line.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << path << ": last line not ended by CR LF: " << text.substr(start);
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

HandoverOutcome run_until_handover(const std::string& input,
                                    const std::function<void(Console&, const Transfer&)>& program) {
  // Declared outside the try block so that the screen and the unread input survive the unwinding.
  MemoryConsole console(input);
  HandoverOutcome result;
  testing::internal::CaptureStderr();
  try {
    program(console, recording_transfer());
    ADD_FAILURE() << "the program returned without handing over";
  } catch (const HandedOver& handed) {
    result.handed_over_to = handed.program;
  }
  result.err = testing::internal::GetCapturedStderr();
  result.screen = console.screen();
  result.pending_input = std::string(console.pending_input());
  return result;
}

// Google Test allows one stderr capture at a time, so the body must not call run_until_handover()
// or this function itself.
std::string stderr_of(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

void replace_line(const fs::path& path, std::size_t index, std::string_view text) {
  std::vector<std::string> lines = lines_of(path);
  // An index past the end is reported, and the file is then written back with its lines unchanged.
  if (index >= lines.size()) ADD_FAILURE() << path << " has no line " << index;
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) bytes += (i == index ? std::string(text) : lines[i]) + "\r\n";
  write_file(path, bytes);
}

void cut_after_line(const fs::path& path, std::size_t count) {
  std::vector<std::string> lines = lines_of(path);
  // A count equal to the number of lines also fails, because nothing would be cut.
  if (count >= lines.size()) ADD_FAILURE() << path << " has no more than " << count << " lines";
  std::string bytes;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) bytes += lines[i] + "\r\n";
  write_file(path, bytes);
}

std::string ErrorTrapText::screen(bool pause_waits) const {
  std::string text = opening;
  for (const std::string& line : lines) text += line + "\n";
  return pause_waits ? text + pause : text;
}

std::string expect_error_trap(const std::string& screen, const std::string& err, const ExpectedTrap& expected) {
  EXPECT_EQ(err, expected.trap.program + ": " + expected.reason + "\n");
  const std::string tail = expected.before + expected.trap.screen(expected.pause_waits) + expected.after;
  if (screen.ends_with(tail)) return screen.substr(0, screen.size() - tail.size());
  // Reached only on a mismatch: compares the last tail-length characters so that the message shows
  // the difference. The min keeps the subtraction from wrapping when the screen is shorter than
  // the tail.
  EXPECT_EQ(screen.substr(screen.size() - std::min(screen.size(), tail.size())), tail) << "the end of the screen";
  return screen;
}

fs::path bin_folder() { return fs::path(KRV_TEST_BIN_DIR); }

std::string failure_text(const std::function<void()>& statement) {
  try {
    statement();
  } catch (const Failure& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "no Failure raised";
  return "";
}

std::string transcript(const std::string& name) {
  const fs::path path = fs::path(KRV_TEST_TRANSCRIPTS_DIR) / name;
  if (!fs::exists(path)) ADD_FAILURE() << "no transcript " << path;
  return read_file(path);
}

namespace {

bool running_as_root() { return ::geteuid() == 0; }

/// In a child: root's rights dropped for those of "nobody"; true when the child is an ordinary user.
bool become_ordinary_user() {
  if (!running_as_root()) return true;
  // The order matters: once setuid has given up root, the groups could no longer be changed.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kOrdinaryUser) == 0 && ::setuid(kOrdinaryUser) == 0 &&
         ::geteuid() == kOrdinaryUser;
}

}  // namespace

unsigned ordinary_user_id() { return running_as_root() ? kOrdinaryUser : ::geteuid(); }

bool can_run_as_ordinary_user() {
  // Dropping root cannot be undone, so it is tried in a throwaway child whose exit status carries
  // the answer.
  const pid_t child = fork();
  if (child == 0) _exit(become_ordinary_user() ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProcessResult run_suite(const std::string& name, const std::string& input, double timeout_seconds) {
  return run_suite_with(name, input, RunOptions{.timeout_seconds = timeout_seconds});
}

ProcessResult run_suite(const std::string& name, const std::string& input, const std::vector<std::string>& arguments,
                        double timeout_seconds) {
  return run_suite_with(name, input, RunOptions{.timeout_seconds = timeout_seconds, .arguments = arguments});
}

ProcessResult run_suite_with(const std::string& name, const std::string& input, const RunOptions& options) {
  const double timeout_seconds = options.timeout_seconds;
  const std::vector<std::string>& arguments = options.arguments;
  ProcessResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  const std::string program = (bin_folder() / name).string();
  // Built before the fork: the child only calls what is safe there.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  auto started = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must also drop its copy of in_pipe[1], or its standard input would never reach end
    // of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      // An ignored signal stays ignored across exec, so the default is restored here.
      signal(SIGXFSZ, SIG_DFL);  // as a program finds it when started from a shell
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.as_ordinary_user && !become_ordinary_user()) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // With the parent's write ends closed, read returns 0 once the last process holding the other
  // copies is gone; that ends the loop below.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A child that exits without reading all its input then makes write return an error instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);

  std::size_t written = 0;
  int in_fd = in_pipe[1];
  // A blocking write of long input could stall while the child itself waits for its full output
  // pipe to be drained.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  const auto deadline = started + std::chrono::duration<double>(timeout_seconds);
  while (out_open || err_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The loop ends here, but the child is still reaped below; death by SIGKILL gives exit
      // status 128 + 9 = 137.
      kill(child, SIGKILL);
      ADD_FAILURE() << name << " did not finish within " << timeout_seconds << " s";
      break;
    }
    pollfd fds[3];
    int count = 0;
    if (out_open) fds[count++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[count++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
    // The 100 ms limit brings the loop back to the deadline check even when the child is silent.
    if (poll(fds, count, 100) < 0) continue;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t n = write(in_fd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // An error drops the rest of the input; closing the pipe after the last byte is what
        // signals end of input.
        if (n < 0 || written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace krv::test
