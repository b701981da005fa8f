// data_file.cpp -- reading data files field by field, and writing them whole
#include "data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "decimal_field.h"
#include "failure.h"
#include "number_form.h"

namespace krv {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }
/// What ends a numeric field: a blank, a line end or a comma, looked up (a data file holds some
/// hundred thousand of them).
constexpr std::array<bool, 256> kFieldEnds = [] {
  std::array<bool, 256> ends{};
  for (const char c : {' ', '\t', '\r', '\n', ','}) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();
bool is_field_end(char c) { return kFieldEnds[static_cast<unsigned char>(c)]; }
/// NUL to US, and DEL.
bool is_control(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}
bool holds_control(std::string_view text) {
  for (const char c : text) {
    if (is_control(c)) return true;
  }
  return false;
}

/// The text as one line of a failure report: control characters as \xNN, and a long text cut
/// short, so that a binary file or a stray name cannot garble the error trap's line.
std::string visible(std::string_view text) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (is_control(text[i])) {
      shown += "\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 0xF];
    } else {
      shown += text[i];
    }
  }
  if (text.size() > kShown) shown += "...";
  return shown;
}

/// A file name holding a control character never reaches the system, which would take a NUL
/// as its end and open or replace another file.
void check_file_name(const std::string& name) {
  if (holds_control(name)) throw Failure(visible(name) + ": the file name holds a control character");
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

/// The bytes kept before the place read next when the reader's window moves on: the quick
/// reading of a field looks at up to 16 characters before it.
constexpr std::size_t kKeptBehind = 64;
/// What the reader makes sure is in its window before it reads a field or a line: the longest
/// line with its line end, and the room the quick reading of a field takes.
constexpr std::size_t kLookAhead = kMaxLine + 64;
static_assert(kSmallestWindow >= kKeptBehind + kLookAhead);
/// Characters from the start of a field the quick reading needs in the window: a field it takes
/// has at most 40, and it reads 48 from the start at once.
constexpr std::size_t kQuickRoom = 64;

/// Window buffers given back, for the next reader or writer: their pages are already there.
thread_local std::vector<std::unique_ptr<char[]>> spare_windows;

// ---- what this program read, and the replacements that must find it unchanged ----

FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino),
                      static_cast<std::uintmax_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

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

void note_file_read(const std::string& name, const FileIdentity& identity) {
  if (FileIdentity* known = file_read(name)) {
    *known = identity;
  } else {
    files_read.emplace_back(name, identity);
  }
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

// ---- writing a file whole ----

/// The process's umask, asked once: setting it is the only way to read it.
mode_t process_umask() {
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

/// What stands in the target's place before it is replaced, from one look at it.
struct Target {
  bool exchange = false;  // a file or a symbolic link, which the temporary is exchanged with
  mode_t mode = 0;        // the mode the new file gets: the old file's, else 0666 less the umask
};

/// Looks at the target; a Failure naming it when it cannot be looked at (other than by its
/// absence), or when an existing file is one the user may not write: the rename needs only the
/// folder's permission, but a write-protected file (or another user's) must stay as it is, as
/// writing it in place would. The mode is taken only from a regular file, or from the regular
/// file a link leads to: a device's mode (a link to /dev/null, writable by all) is no data file's.
Target look_at(const std::string& target) {
  Target found;
  found.mode = 0666 & ~process_umask();
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno != ENOENT) throw file_failure(target, errno);
    return found;
  }
  if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT) throw file_failure(target, errno);
  found.exchange = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
  if (S_ISLNK(status.st_mode)) {
    struct stat followed {};
    if (::stat(target.c_str(), &followed) == 0 && S_ISREG(followed.st_mode)) found.mode = followed.st_mode & 07777;
  } else if (S_ISREG(status.st_mode)) {
    found.mode = status.st_mode & 07777;
  }
  return found;
}

/// The temporaries' names: ".krv", the writing program's process id, "-", and six letters or
/// digits. Short whatever the target's name, so that a target name of the longest length the
/// system allows does not make the temporary's name too long.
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

/// Closes a descriptor and removes the temporary file unless the file was handed over. The
/// temporary lives in the target's folder, so that the rename replaces the file in one step. It
/// is created with the mode the new file gets, so that no mode needs setting afterwards unless
/// the umask takes away some of it.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& target, mode_t mode) : mode_(mode) {
    folder_ = std::filesystem::path(target).parent_path().string();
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
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      created_ = false;
      throw file_failure(target, errno);
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& folder() const { return folder_; }
  /// The mode it was made for, where the umask took some of it away; true when done.
  bool set_mode() { return (mode_ & process_umask()) == 0 || ::fchmod(fd_, mode_) == 0; }
  /// What the file is now, before it is closed; true when it could be looked at.
  bool look(FileIdentity& identity) const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return false;
    identity = identity_of(status);
    return true;
  }
  /// Its data on the disk; errno is set when that fails.
  bool flush() const { return ::fsync(fd_) == 0; }
  /// Closes the descriptor; errno is set when it fails (some file systems report a full disk here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  /// Puts the temporary in the target's place. An existing file (or symbolic link) is exchanged
  /// with it in one step, and the old file, now under the temporary's name, removed: renaming
  /// over an existing file makes ext4 start writing the new file's data to disk at once (its
  /// guard for programs that replace files without fsync), some 150 us a file on this machine,
  /// where the exchange leaves that to the usual write-back. Anything else in the target's place
  /// (nothing yet, a folder), or a file system that cannot exchange: the plain rename.
  bool rename_to(const std::string& target, bool exchange) {
    if (exchange && ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      renamed_ = true;
      // The new file is in place whatever this gives; an old file left behind is reported.
      if (::unlink(path_.c_str()) != 0) left_behind_ = errno;
      return true;
    }
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }
  /// After rename_to(): the errno of the old file's removal when it failed, else 0.
  int left_behind() const { return left_behind_; }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  mode_t mode_;
  int fd_ = -1;
  bool created_ = true;
  bool renamed_ = false;
  int left_behind_ = 0;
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

/// The last of `bytes` written to the temporary, which then takes the target's place: every byte
/// written and the file closed without error before the rename, so that a full disk, a size limit
/// or a refused write shows up here and leaves the old file as it was. A Failure naming the file
/// otherwise (the temporary is removed as it goes). A file that holds what a person typed is
/// flushed to the disk first, and its folder after; derived files are not: an fsync costs more
/// than the whole calculation that could make them again.
void put_in_place(TemporaryFile& temporary, const std::string& name, const Target& target, std::string_view bytes,
                  Durability durability) {
  const bool flushed = durability == Durability::flushed;
  FileIdentity written{};
  const bool ready = write_all(temporary.fd(), bytes) && temporary.set_mode() && (!flushed || temporary.flush()) &&
                     temporary.look(written) && temporary.close();
  if (!ready) throw file_failure(name, errno);
  check_unchanged_since_read(name);
  if (!temporary.rename_to(name, target.exchange)) throw file_failure(name, errno);
  // What this program put there is what it holds of the file from now on.
  if (FileIdentity* known = file_read(name)) *known = written;
  if (temporary.left_behind() != 0) {
    throw Failure(name + ": replaced, but the old file stays behind as " + temporary.path() + ": " +
                  std::strerror(temporary.left_behind()));
  }
  if (flushed && !flush_folder(temporary.folder())) throw file_failure(name, errno);
}

}  // namespace

void check_data_set_name(std::string_view name) {
  check_data_set_place(name);
  if (holds_control(name)) throw Failure(visible(name) + ": the data-set name holds a control character");
}

void check_data_set_place(std::string_view name) {
  if (name.empty()) throw Failure("the data-set name is empty");
  if (name.find('/') != std::string_view::npos) {
    throw Failure(visible(name) + ": a data-set name holds no \"/\": its files lie in the current folder");
  }
}

OnlyIfUnchangedSinceRead::OnlyIfUnchangedSinceRead(std::string file_name) : file_name_(std::move(file_name)) {
  guarded_names.push_back(file_name_);
}

OnlyIfUnchangedSinceRead::~OnlyIfUnchangedSinceRead() {
  const auto found = std::find(guarded_names.rbegin(), guarded_names.rend(), file_name_);
  if (found != guarded_names.rend()) guarded_names.erase(std::next(found).base());
}

void forget_file_read(const std::string& file_name) {
  std::erase_if(files_read, [&](const auto& read) { return read.first == file_name; });
}

// ---- the window buffers ----

WindowBuffer::WindowBuffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity == kFileWindow && !spare_windows.empty()) {
    bytes_ = std::move(spare_windows.back());
    spare_windows.pop_back();
  } else {
    bytes_.reset(new char[capacity]);  // not cleared: only what is read or written is used
  }
}

WindowBuffer::~WindowBuffer() {
  if (capacity_ != kFileWindow || !bytes_) return;
  try {
    spare_windows.push_back(std::move(bytes_));
  } catch (const std::bad_alloc&) {
    // not kept, then: freed with the unique_ptr
  }
}

// ---- DataReader ----

DataReader::DataReader(const std::filesystem::path& path, std::size_t window)
    : name_(path.string()), window_(std::max(window, kSmallestWindow)) {
  check_file_name(name_);
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It changes nothing for the reads of a
  // regular file, the only kind read on.
  fd_ = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw file_failure(name_, errno);
  try {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) throw file_failure(name_, errno);
    if (!S_ISREG(status.st_mode)) throw Failure(name_ + ": not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxDataFile) throw file_failure(name_, EFBIG);
    identity_ = identity_of(status);
    note_file_read(name_, identity_);
    refill();
  } catch (...) {
    // No destructor runs for a reader that was never made.
    if (fd_ >= 0) ::close(fd_);
    throw;
  }
}

DataReader::~DataReader() {
  if (fd_ >= 0) ::close(fd_);
}

void DataReader::refill() {
  char* const text = window_.data();
  if (position_ > kKeptBehind) {
    const std::size_t dropped = position_ - kKeptBehind;
    std::memmove(text, text + dropped, size_ - dropped);
    size_ -= dropped;
    position_ -= dropped;
  }
  while (!file_end_ && size_ < window_.capacity()) {
    const std::size_t room = window_.capacity() - size_;
    const ssize_t count = ::read(fd_, text + size_, room);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw file_failure(name_, errno);
    }
    size_ += static_cast<std::size_t>(count);
    file_offset_ += static_cast<std::uintmax_t>(count);
    // A file that grows while it is read is bounded as well.
    if (file_offset_ > kMaxDataFile) throw file_failure(name_, EFBIG);
    // A read of a regular file that returns less than it asked for has met the file's end, so
    // that a file within the window takes one read.
    if (static_cast<std::size_t>(count) < room) {
      file_end_ = true;
      ::close(fd_);
      fd_ = -1;
    }
  }
}

namespace {

/// The next numeric field of `text` from `position` on, read the quick way, when it is a number
/// scan_decimal() takes whole and its conversion is exact, and the window holds all of it
/// (`complete`: the window reaches the file's end); position is then past the number, and its
/// start in `start`. False (and position unchanged) for anything else, which the full reader
/// then takes.
template <typename Real>
[[gnu::always_inline]] inline bool quick_value(std::string_view text, bool complete, std::size_t& position,
                                               std::size_t& start, Real& value) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  start = position;
  if (start < size && data[start] == ' ') ++start;  // the blank before a positive value, as written
  while (start < size && is_field_end(data[start])) ++start;
  if (!complete && size - start < kQuickRoom) return false;
  DecimalField field;
  if (!scan_decimal(data, data + start, data + size, field)) return false;
  const std::size_t end = start + field.length;
  if (end < size && !is_field_end(data[end])) return false;
  bool exact;
  if constexpr (sizeof(Real) == sizeof(float)) {
    exact = exact_single(field, value);
  } else {
    exact = exact_double(field, value);
  }
  if (!exact) return false;
  position = end;
  return true;
}

/// After a number within the window: its blanks and one line end (CR LF, LF or a lone CR), or
/// one comma; false (position unchanged) where the window ends before that is known.
[[gnu::always_inline]] inline bool quick_field_end(std::string_view text, bool complete, std::size_t& position) {
  // The writer's own ending first: one blank, CR, LF.
  if (text.size() - position >= 3 && std::memcmp(text.data() + position, " \r\n", 3) == 0) {
    position += 3;
    return true;
  }
  std::size_t p = position;
  while (p < text.size() && is_blank(text[p])) ++p;
  if (p + 1 >= text.size() && !complete) return false;
  if (p < text.size()) {
    if (text[p] == ',' || text[p] == '\n') {
      ++p;
    } else if (text[p] == '\r') {
      ++p;
      if (p < text.size() && text[p] == '\n') ++p;
    }
  }
  position = p;
  return true;
}

}  // namespace

std::string DataReader::take_field() {
  for (;;) {  // the separators before it, across windows
    const char* const text = window_.data();
    while (position_ < size_ && is_field_end(text[position_])) ++position_;
    if (position_ < size_ || file_end_) break;
    refill();
  }
  std::string field;
  for (;;) {
    const char* const text = window_.data();
    const std::size_t start = position_;
    while (position_ < size_ && !is_field_end(text[position_])) ++position_;
    const std::size_t kept = kMaxNumberField + 1 - std::min(field.size(), kMaxNumberField + 1);
    field.append(text + start, std::min(position_ - start, kept));
    if (position_ < size_ || file_end_) return field;
    refill();
  }
}

void DataReader::skip_line_end() {
  look_ahead(2);
  const char* const text = window_.data();
  if (position_ >= size_) return;
  if (text[position_] == '\n') {
    ++position_;
  } else if (text[position_] == '\r') {
    ++position_;
    if (position_ < size_ && text[position_] == '\n') ++position_;
  }
}

void DataReader::end_field() {
  for (;;) {  // blanks, across windows
    const char* const text = window_.data();
    while (position_ < size_ && is_blank(text[position_])) ++position_;
    if (position_ < size_ || file_end_) break;
    refill();
  }
  if (position_ < size_ && window_.data()[position_] == ',') {
    ++position_;
  } else {
    skip_line_end();
  }
}

template <typename Real>
[[gnu::always_inline]] inline bool DataReader::quick(Real& value, std::string* field_text) {
  look_ahead(kLookAhead);
  const std::string_view text(window_.data(), size_);
  std::size_t start;
  if (!quick_value(text, file_end_, position_, start, value)) return false;
  if (field_text != nullptr) field_text->assign(text.substr(start, position_ - start));
  if (!quick_field_end(text, file_end_, position_)) end_field();
  return true;
}

double DataReader::number(std::string* field_text) {
  if (double value; quick(value, field_text)) return value;
  const std::string field = take_field();
  if (field.empty()) throw Failure(name_ + ": end of file before a value");
  const std::optional<double> value =
      field.size() <= kMaxNumberField ? parse_number(field) : std::optional<double>();
  if (!value) throw Failure(name_ + ": not a number: " + visible(field));
  if (field_text != nullptr) *field_text = field;
  end_field();
  return *value;
}

float DataReader::single() {
  const std::string field = take_field();
  if (field.empty()) throw Failure(name_ + ": end of file before a value");
  // Read straight into single precision: going through double could round twice.
  const std::optional<float> value = field.size() <= kMaxNumberField ? parse_single(field) : std::optional<float>();
  if (!value) {
    const bool is_number = field.size() <= kMaxNumberField && parse_number(field);
    throw Failure(name_ + (is_number ? ": overflow: " : ": not a number: ") + visible(field));
  }
  end_field();
  return *value;
}

double DataReader::read_number() { return number(nullptr); }

float DataReader::read_single() {
  if (float value; quick(value, nullptr)) return value;
  return single();
}

template <typename Real>
void DataReader::read_table(std::span<Real> values) {
  // The window and the place in it held in locals, the members brought up to date where the
  // window moves on or the full reader takes a field.
  std::string_view text(window_.data(), size_);
  std::size_t position = position_;
  for (Real& value : values) {
    if (text.size() - position < kLookAhead && !file_end_) {
      position_ = position;
      refill();
      text = std::string_view(window_.data(), size_);
      position = position_;
    }
    std::size_t start;
    if (quick_value(text, file_end_, position, start, value)) {
      if (quick_field_end(text, file_end_, position)) continue;
      position_ = position;
      end_field();
    } else {
      position_ = position;
      if constexpr (sizeof(Real) == sizeof(float)) {
        value = single();
      } else {
        value = number(nullptr);
      }
    }
    text = std::string_view(window_.data(), size_);
    position = position_;
  }
  position_ = position;
}

void DataReader::read_numbers(std::span<double> values) { read_table(values); }

void DataReader::read_singles(std::span<float> values) { read_table(values); }

std::int16_t DataReader::read_integer() {
  std::string field;
  const double value = number(&field);
  if (const std::optional<std::int16_t> integer = to_int16(value)) return *integer;
  throw Failure(name_ + ": overflow: " + field);
}

std::string DataReader::read_line() {
  look_ahead(kLookAhead);
  if (position_ >= size_) throw Failure(name_ + ": end of file before a value");
  // The window holds the longest line and its line end, or reaches the file's end.
  const std::string_view text(window_.data(), size_);
  const std::size_t end = std::min(text.find_first_of("\r\n", position_), size_);
  if (end - position_ > kMaxLine) {
    throw Failure(name_ + ": line longer than " + std::to_string(kMaxLine) + " characters");
  }
  std::string line(text.substr(position_, end - position_));
  position_ = end;
  skip_line_end();
  return line;
}

bool DataReader::at_end() const {
  const char* const text = window_.data();
  for (std::size_t i = position_; i < size_; ++i) {
    if (!is_blank(text[i]) && !is_line_end(text[i])) return false;
  }
  if (file_end_) return true;
  // The rest of the file, looked at beside the window, which stays as it is for what is read next.
  char rest[4096];
  for (std::uintmax_t offset = file_offset_;;) {
    const ssize_t count = ::pread(fd_, rest, sizeof rest, static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      throw file_failure(name_, errno);
    }
    if (count == 0) return true;
    for (ssize_t i = 0; i < count; ++i) {
      if (!is_blank(rest[i]) && !is_line_end(rest[i])) return false;
    }
    offset += static_cast<std::uintmax_t>(count);
  }
}

// ---- DataWriter ----

/// The temporary file of a writer whose text is larger than its window, and what stands in the
/// target's place.
struct DataWriter::Temporary {
  Temporary(const std::string& name, const Target& target) : target(target), file(name, target.mode) {}
  Target target;
  TemporaryFile file;
};

DataWriter::DataWriter(std::filesystem::path path) : path_(std::move(path)), window_(kFileWindow) {
  check_file_name(path_.string());
}

DataWriter::~DataWriter() = default;

void DataWriter::write_window() {
  const std::string_view bytes(window_.data(), size_);
  size_ = 0;
  if (!failure_.empty()) return;  // the first failure stands; nothing more is written
  const std::string name = path_.string();
  try {
    if (!temporary_) temporary_ = std::make_unique<Temporary>(name, look_at(name));
  } catch (const Failure& refused) {
    // Refused or not made: commit() reports it, after everything the program does before it,
    // as for a file written at once.
    failure_ = refused.what();
    return;
  }
  if (!write_all(temporary_->file.fd(), bytes)) failure_ = file_failure(name, errno).what();
}

void DataWriter::write_number(double value) {
  char* const start = room(kLongestGeneralForm + 2);
  char* end = write_general_form(value, start);
  *end++ = '\r';
  *end++ = '\n';
  size_ += static_cast<std::size_t>(end - start);
}

void DataWriter::write_number(float value) {
  char* const start = room(kLongestGeneralForm + 2);
  char* end = write_general_form(value, start);
  *end++ = '\r';
  *end++ = '\n';
  size_ += static_cast<std::size_t>(end - start);
}

void DataWriter::write_number(int value) { write_line(general_form(value)); }

void DataWriter::write_line(std::string_view text) {
  // A text longer than the window goes a window at a time.
  while (!text.empty()) {
    if (size_ == window_.capacity()) write_window();
    const std::size_t piece = std::min(text.size(), window_.capacity() - size_);
    std::memcpy(window_.data() + size_, text.data(), piece);
    size_ += piece;
    text.remove_prefix(piece);
  }
  char* const end = room(2);
  end[0] = '\r';
  end[1] = '\n';
  size_ += 2;
}

void DataWriter::commit(Durability durability) {
  const std::string_view rest(window_.data(), size_);
  if (!temporary_ && failure_.empty()) {
    replace_file(path_, rest, durability);  // the usual data file: within one window
    return;
  }
  if (failure_.empty()) {
    try {
      put_in_place(temporary_->file, path_.string(), temporary_->target, rest, durability);
      size_ = 0;
      return;
    } catch (const Failure& failure) {
      failure_ = failure.what();
    }
  }
  temporary_.reset();  // the temporary removed before the failure is raised
  throw Failure(failure_);
}

void DataWriter::commit_unless_same() {
  if (temporary_ || !failure_.empty()) {
    commit();  // larger than any file it could be the same as
    return;
  }
  replace_file_unless_same(path_, std::string_view(window_.data(), size_));
}

void replace_file(const std::filesystem::path& path, std::string_view bytes, Durability durability) {
  const std::string name = path.string();
  const Target target = look_at(name);
  TemporaryFile temporary(name, target.mode);
  put_in_place(temporary, name, target, bytes, durability);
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
