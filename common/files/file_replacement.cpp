// file_replacement.cpp -- replacing a file whole through a temporary beside it
#include "file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// ---- what this program read, and the replacements that must find it unchanged ----

/// The files this program has read, each under the name it was read by, as it was then (or as
/// this program last put it there). A program reads a few dozen files at most.
thread_local std::vector<std::pair<std::string, FileIdentity>> files_read;
/// The names whose replacement must find the file as it was read (OnlyIfUnchangedSinceRead).
thread_local std::vector<std::string> guarded_names;

FileIdentity* file_read(const std::string& name) {
  for (auto& [read_name, identity] : files_read) {
    if (read_name == name) return &identity;
  }
  return nullptr;
}

bool is_guarded(const std::string& name) {
  return std::find(guarded_names.begin(), guarded_names.end(), name) != guarded_names.end();
}

/// Just before the exchange: a guarded name must still hold the file that was read.
void check_unchanged_since_read(const std::string& name) {
  if (!is_guarded(name)) return;
  const FileIdentity* read = file_read(name);
  if (read == nullptr) throw Failure(name + ": not read by this program; not replaced");
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0 || identity_of(status) != *read) {
    throw Failure(name + ": changed by another program since it was read; not replaced");
  }
}

// ---- the temporaries ----

/// The temporaries' names: ".krv", the writing program's process id, "-", and six letters or
/// digits.
constexpr std::string_view kTemporaryStart = ".krv";
constexpr std::string_view kTemporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryTail = 6;

/// The process id in a temporary's name, or 0 for a name that is no temporary's.
pid_t temporary_owner(std::string_view name) {
  if (!name.starts_with(kTemporaryStart)) return 0;
  name.remove_prefix(kTemporaryStart.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() != dash + 1 + kTemporaryTail) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : name.substr(dash + 1)) {
    if (kTemporaryLetters.find(c) == std::string_view::npos) return 0;
  }
  return pid;
}

/// The folders (device and inode) whose temporaries of ended programs this program has removed.
thread_local std::vector<std::pair<std::uintmax_t, std::uintmax_t>> folders_swept;

/// Removes, once per program and folder, the temporaries left in `folder` by programs no longer
/// running (killed while they wrote): no one writes them, and no one else would remove them. A
/// temporary whose program still runs (or whose process cannot be asked) is left alone.
void sweep_temporaries(const std::string& folder) {
  const char* const opened = folder.empty() ? "." : folder.c_str();
  struct stat status {};
  if (::stat(opened, &status) != 0) return;  // the replacement then fails, or succeeds, on its own
  const std::pair<std::uintmax_t, std::uintmax_t> swept(status.st_dev, status.st_ino);
  if (std::find(folders_swept.begin(), folders_swept.end(), swept) != folders_swept.end()) return;
  folders_swept.push_back(swept);
  DIR* const entries = ::opendir(opened);
  if (entries == nullptr) return;
  const pid_t own = ::getpid();
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t owner = temporary_owner(entry->d_name);
    if (owner <= 0 || owner == own || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

/// Flushes a folder's entries to the disk: the rename of a file flushed before is durable then.
bool flush_folder(const std::string& folder) {
  const Descriptor opened(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return opened.fd() >= 0 && ::fsync(opened.fd()) == 0;
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino),
                      static_cast<std::uintmax_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

void note_file_read(const std::string& name, const FileIdentity& identity) {
  if (FileIdentity* known = file_read(name)) {
    *known = identity;
  } else {
    files_read.emplace_back(name, identity);
  }
}

void forget_file_read(const std::string& file_name) {
  std::erase_if(files_read, [&](const auto& read) { return read.first == file_name; });
}

OnlyIfUnchangedSinceRead::OnlyIfUnchangedSinceRead(std::string file_name) : file_name_(std::move(file_name)) {
  guarded_names.push_back(file_name_);
}

OnlyIfUnchangedSinceRead::~OnlyIfUnchangedSinceRead() {
  const auto found = std::find(guarded_names.rbegin(), guarded_names.rend(), file_name_);
  if (found != guarded_names.rend()) guarded_names.erase(std::next(found).base());
}

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
  look_at_target();
  make_temporary();
}

void FileReplacement::look_at_target() {
  mode_ = 0666 & ~process_umask();
  struct stat status {};
  if (::lstat(target_.c_str(), &status) != 0) {
    if (errno != ENOENT) throw file_failure(target_, errno);
    return;
  }
  if (::access(target_.c_str(), W_OK) != 0 && errno != ENOENT) throw file_failure(target_, errno);
  exchange_ = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
  if (S_ISLNK(status.st_mode)) {
    // The mode of the regular file the link leads to; a link that leads nowhere, or to a device,
    // gives a new file's.
    struct stat followed {};
    if (::stat(target_.c_str(), &followed) == 0 && S_ISREG(followed.st_mode)) mode_ = followed.st_mode & 07777;
  } else if (S_ISREG(status.st_mode)) {
    mode_ = status.st_mode & 07777;
  }
}

void FileReplacement::make_temporary() {
  folder_ = std::filesystem::path(target_).parent_path().string();
  sweep_temporaries(folder_);
  static std::uint64_t counter = 0;
  const std::string start = std::string(kTemporaryStart) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mixed = (++counter * 0x9E3779B97F4A7C15) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                          static_cast<std::uint64_t>(now.tv_sec) << 30;
    std::string name = start;
    for (std::size_t i = 0; i < kTemporaryTail; ++i, mixed /= kTemporaryLetters.size()) {
      name += kTemporaryLetters[mixed % kTemporaryLetters.size()];
    }
    path_ = folder_.empty() ? name : folder_ + "/" + name;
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

// Every byte written and the file closed without error before the rename: a full disk, a size
// limit or a refused write shows up here and leaves the old file as it was. A file that holds
// what a person typed is flushed to the disk first, and its folder after; derived files are not:
// an fsync costs more than the whole calculation that could make them again.
void FileReplacement::finish(Durability durability) {
  const bool flushed = durability == Durability::flushed;
  FileIdentity written{};
  const bool ready = set_mode() && (!flushed || flush()) && look(written) && close();
  if (!ready) throw file_failure(target_, errno);
  check_unchanged_since_read(target_);
  if (!rename_to_target()) throw file_failure(target_, errno);
  // What this program put there is what it holds of the file from now on.
  if (FileIdentity* known = file_read(target_)) *known = written;
  if (left_behind_ != 0) {
    throw Failure(target_ + ": replaced, but the old file stays behind as " + path_ + ": " +
                  std::strerror(left_behind_));
  }
  if (flushed && !flush_folder(folder_)) throw file_failure(target_, errno);
}

bool FileReplacement::set_mode() { return (mode_ & process_umask()) == 0 || ::fchmod(fd_, mode_) == 0; }

bool FileReplacement::flush() { return ::fsync(fd_) == 0; }

bool FileReplacement::look(FileIdentity& identity) const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return false;
  identity = identity_of(status);
  return true;
}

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
    // The old file; the new one is in place whatever this gives, and an old file left behind is
    // reported.
    if (::unlink(path_.c_str()) != 0) left_behind_ = errno;
    return true;
  }
  renamed_ = ::rename(path_.c_str(), target_.c_str()) == 0;
  return renamed_;
}

void replace_file(const std::filesystem::path& path, std::string_view bytes, Durability durability) {
  const std::string name = path.string();
  FileReplacement replacement(name);
  if (!replacement.append(bytes)) {
    const int error = errno;  // taken before the temporary's removal can change it
    throw file_failure(name, error);
  }
  replacement.finish(durability);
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
