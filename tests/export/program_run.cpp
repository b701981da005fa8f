// program_run.cpp -- fork, exec with arguments, output collected through temporary files
#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace krv::exporting::test {

namespace {

/// A temporary file outside the current folder, which holds the data sets; removed on return.
class CapturedOutput {
 public:
  CapturedOutput() {
    // mkstemp() writes the generated name over the six X in place, so path_ keeps the real name
    // for text() and the destructor.
    path_ = (std::filesystem::temp_directory_path() / "krvexport-output.XXXXXX").string();
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) throw std::runtime_error("mkstemp failed");
  }
  ~CapturedOutput() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  int fd() const { return fd_; }
  std::string text() const { return krv::test::read_file(path_); }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

krv::test::ProcessResult run_with_arguments(const std::string& name, const std::vector<std::string>& arguments) {
  const std::string program = (krv::test::bin_folder() / name).string();
  // The pointers lead into program and arguments, which must stay unchanged until execv() has
  // copied them; a null pointer ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Files instead of pipes let the child write any amount without blocking while the parent only
  // waits.
  CapturedOutput out, err;
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child leaves through _exit(), so it never runs the destructors that would unlink the
  // parent's files; 127 means that execv() failed.
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, 0);
    ::dup2(out.fd(), 1);
    ::dup2(err.fd(), 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal to the parent can interrupt the wait before the child has ended.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  krv::test::ProcessResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A child ended by signal 9 gives 128 + 9 = 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = out.text();
  result.err = err.text();
  return result;
}

}  // namespace krv::exporting::test
