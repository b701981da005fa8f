// printer.cpp -- printed output appended to its file, opened for each piece
#include "printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "failure.h"

namespace krv {

Printer::Printer(std::filesystem::path path) : path_(std::move(path)) {}

void Printer::send_bytes(std::string_view bytes) { append(bytes); }

void Printer::form_feed() { append("\f"); }

void Printer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // Opened for every piece of output, so that the file can be printed or viewed at any time.
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw file_failure(path_.string(), errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw file_failure(path_.string(), error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw file_failure(path_.string(), errno);
}

}  // namespace krv
