// file_replacement.cpp -- replacing a file whole through a temporary beside it
#include "file_replacement.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "failure.h"

namespace krv {

namespace {

/// The process's umask, asked once: setting it is the only way to read it.
mode_t process_umask() {
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

/// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

/// write() until everything is written; false with errno set on failure.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
  look_at_target();
  make_temporary();
}

void FileReplacement::look_at_target() {
  struct stat status {};
  if (::lstat(target_.c_str(), &status) != 0) {
    if (errno != ENOENT) throw file_failure(target_, errno);
    mode_ = 0666 & ~process_umask();
    return;
  }
  if (::access(target_.c_str(), W_OK) != 0 && errno != ENOENT) throw file_failure(target_, errno);
  exchange_ = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
  mode_ = status.st_mode & 07777;
  if (S_ISLNK(status.st_mode)) {
    // The mode of the file the link leads to; a link that leads nowhere gives a new file's.
    struct stat followed {};
    mode_ = ::stat(target_.c_str(), &followed) == 0 ? followed.st_mode & 07777 : 0666 & ~process_umask();
  }
}

void FileReplacement::make_temporary() {
  const std::string folder = std::filesystem::path(target_).parent_path().string();
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t counter = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mixed = (++counter * 0x9E3779B97F4A7C15) ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^
                          static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30;
    std::string name = ".krv";
    for (int i = 0; i < 6; ++i, mixed /= 62) name += kLetters[mixed % 62];
    path_ = folder.empty() ? name : folder + "/" + name;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw file_failure(target_, errno);
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!renamed_) ::unlink(path_.c_str());
}

bool FileReplacement::append(std::string_view bytes) { return write_all(fd_, bytes); }

bool FileReplacement::finish() { return set_mode() && close() && rename_to_target(); }

bool FileReplacement::set_mode() { return (mode_ & process_umask()) == 0 || ::fchmod(fd_, mode_) == 0; }

bool FileReplacement::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

/// An existing file (or symbolic link) is exchanged with the temporary in one step, and the old
/// file, now under the temporary's name, removed: renaming over an existing file makes ext4 start
/// writing the new file's data to disk at once (its guard for programs that replace files
/// without fsync), some 150 us a file on this machine, where the exchange leaves that to the
/// usual write-back. Anything else in the target's place (nothing yet, a folder), or a file
/// system that cannot exchange: the plain rename.
bool FileReplacement::rename_to_target() {
  if (exchange_ && ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    renamed_ = true;
    ::unlink(path_.c_str());  // the old file; the new one is in place whatever this gives
    return true;
  }
  renamed_ = ::rename(path_.c_str(), target_.c_str()) == 0;
  return renamed_;
}

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.string();
  FileReplacement replacement(name);
  // Every byte written and the file closed without error before the rename: a full disk, a
  // size limit or a refused write shows up here and leaves the old file as it was. There is no
  // fsync: it would cost more than the whole calculation, and the suite guards against failing
  // operations, not against the machine losing power.
  if (!(replacement.append(bytes) && replacement.finish())) {
    const int error = errno;  // taken before the temporary's removal can change it
    throw file_failure(name, error);
  }
}

void replace_file_unless_same(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.string();
  // A file the user may not write is refused even when it holds these bytes, and so is one that
  // could not be written under the file-size limit: the replacement then fails as it would.
  if (::access(name.c_str(), W_OK) != 0 && errno != ENOENT) throw file_failure(name, errno);
  rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes.size() > limit.rlim_cur) {
    replace_file(path, bytes);
    return;
  }
  // Reading a few bytes back costs a few microseconds; replacing the file, a hundred or more.
  const Descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (file.fd() >= 0 && ::fstat(file.fd(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) == bytes.size() && bytes.size() <= 4096) {
    char old_bytes[4096 + 1];
    const ssize_t count = ::read(file.fd(), old_bytes, sizeof old_bytes);
    if (count == static_cast<ssize_t>(bytes.size()) && std::memcmp(old_bytes, bytes.data(), bytes.size()) == 0) return;
  }
  replace_file(path, bytes);
}

}  // namespace krv
