// data_file.cpp -- reading data files field by field, and writing them whole
#include "data_file.h"

#include <fcntl.h>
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

/// The whole file; a Failure naming the file when it cannot be opened or read, is not a regular
/// file, or is larger than any data file of the suite.
std::string whole_file(const std::string& name) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. It changes nothing for the reads of a
  // regular file, the only kind read on.
  const Descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd() < 0) throw file_failure(name, errno);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) throw file_failure(name, errno);
  if (!S_ISREG(status.st_mode)) throw Failure(name + ": not a regular file");
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxDataFile) throw file_failure(name, EFBIG);

  // Read straight into the text, with room for one byte more than the size: a read that
  // returns less than it asked for has met the end of a regular file, so that the usual file
  // takes one read; a file that grows meanwhile is read on.
  std::string text;
  std::size_t size = 0;
  std::size_t room = static_cast<std::size_t>(status.st_size) + 1;
  for (;;) {
    text.resize(size + room);
    const ssize_t count = ::read(file.fd(), text.data() + size, room);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw file_failure(name, errno);
    }
    size += static_cast<std::size_t>(count);
    // A file that grows while it is read (or reports no size) is bounded as well.
    if (size > kMaxDataFile) throw file_failure(name, EFBIG);
    if (count == 0 || static_cast<std::size_t>(count) < room) break;
    room = 65536;
  }
  text.resize(size);
  return text;
}

/// Skips blanks, commas and line ends up to the next numeric field; returns the field (empty at
/// the end of the file) and leaves position after it.
std::string_view take_field(const std::string& text, std::size_t& position) {
  while (position < text.size() && is_field_end(text[position])) ++position;
  const std::size_t start = position;
  while (position < text.size() && !is_field_end(text[position])) ++position;
  return std::string_view(text).substr(start, position - start);
}

/// One line end at position, if there is one: CR LF, LF or a lone CR.
[[gnu::always_inline]] inline void skip_line_end(const std::string& text, std::size_t& position) {
  if (position >= text.size()) return;
  if (text[position] == '\n') {
    ++position;
  } else if (text[position] == '\r') {
    ++position;
    if (position < text.size() && text[position] == '\n') ++position;
  }
}

/// After a number: blanks, then one comma or one line end, so that a following read_line()
/// reads the next line rather than the rest of this one.
[[gnu::always_inline]] inline void end_field(const std::string& text, std::size_t& position) {
  while (position < text.size() && is_blank(text[position])) ++position;
  if (position < text.size() && text[position] == ',') {
    ++position;
  } else {
    skip_line_end(text, position);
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
/// writing it in place would.
Target look_at(const std::string& target) {
  Target found;
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno != ENOENT) throw file_failure(target, errno);
    found.mode = 0666 & ~process_umask();
    return found;
  }
  if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT) throw file_failure(target, errno);
  found.exchange = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
  found.mode = status.st_mode & 07777;
  if (S_ISLNK(status.st_mode)) {
    // The mode of the file the link leads to; a link that leads nowhere gives a new file's.
    struct stat followed {};
    found.mode = ::stat(target.c_str(), &followed) == 0 ? followed.st_mode & 07777 : 0666 & ~process_umask();
  }
  return found;
}

/// Closes a descriptor and removes the temporary file unless the file was handed over. The
/// temporary lives in the target's folder, so that the rename replaces the file in one step,
/// under a short name of its own (".krv" and six letters or digits): a target name of the
/// longest length the system allows must not make the temporary's name too long. It is created
/// with the mode the new file gets, so that no mode needs setting afterwards unless the umask
/// takes away some of it.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& target, mode_t mode) : mode_(mode) {
    const std::string folder = std::filesystem::path(target).parent_path().string();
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
  /// The mode it was made for, where the umask took some of it away; true when done.
  bool set_mode() { return (mode_ & process_umask()) == 0 || ::fchmod(fd_, mode_) == 0; }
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
      ::unlink(path_.c_str());  // the old file; the new one is in place whatever this gives
      return true;
    }
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  std::string path_;
  mode_t mode_;
  int fd_ = -1;
  bool created_ = true;
  bool renamed_ = false;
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

void check_data_set_name(std::string_view name) {
  if (holds_control(name)) throw Failure(visible(name) + ": the data-set name holds a control character");
}

// ---- DataReader ----

DataReader::DataReader(const std::filesystem::path& path) : name_(path.string()) {
  check_file_name(name_);
  text_ = whole_file(name_);
}

namespace {

/// The next numeric field read the quick way, when it is a number scan_decimal() takes whole and
/// its conversion is exact; position is then past it and its separator. False (and position
/// unchanged) for any other field, which the full reader then takes.
template <typename Real>
[[gnu::always_inline]] inline bool quick_value(const std::string& text, std::size_t& position, Real& value) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t start = position;
  while (start < size && is_field_end(data[start])) ++start;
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
  end_field(text, position);
  return true;
}

}  // namespace

double DataReader::read_number() {
  if (double value; quick_value(text_, position_, value)) return value;
  const std::string_view field = take_field(text_, position_);
  if (field.empty()) throw Failure(name_ + ": end of file before a value");
  const std::optional<double> value =
      field.size() <= kMaxNumberField ? parse_number(field) : std::optional<double>();
  if (!value) throw Failure(name_ + ": not a number: " + visible(field));
  end_field(text_, position_);
  return *value;
}

float DataReader::read_single() {
  if (float value; quick_value(text_, position_, value)) return value;
  const std::string_view field = take_field(text_, position_);
  if (field.empty()) throw Failure(name_ + ": end of file before a value");
  // Read straight into single precision: going through double could round twice.
  const std::optional<float> value = field.size() <= kMaxNumberField ? parse_single(field) : std::optional<float>();
  if (!value) {
    const bool is_number = field.size() <= kMaxNumberField && parse_number(field);
    throw Failure(name_ + (is_number ? ": overflow: " : ": not a number: ") + visible(field));
  }
  end_field(text_, position_);
  return *value;
}

void DataReader::read_numbers(std::span<double> values) {
  std::size_t position = position_;
  for (double& value : values) {
    if (!quick_value(text_, position, value)) {
      position_ = position;
      value = read_number();
      position = position_;
    }
  }
  position_ = position;
}

void DataReader::read_singles(std::span<float> values) {
  std::size_t position = position_;
  for (float& value : values) {
    if (!quick_value(text_, position, value)) {
      position_ = position;
      value = read_single();
      position = position_;
    }
  }
  position_ = position;
}

std::int16_t DataReader::read_integer() {
  std::size_t field_start = position_;
  const std::string_view field = take_field(text_, field_start);
  const double value = read_number();
  if (const std::optional<std::int16_t> integer = to_int16(value)) return *integer;
  throw Failure(name_ + ": overflow: " + std::string(field));
}

std::string DataReader::read_line() {
  if (position_ >= text_.size()) throw Failure(name_ + ": end of file before a value");
  const std::size_t end = std::min(text_.find_first_of("\r\n", position_), text_.size());
  if (end - position_ > kMaxLine) {
    throw Failure(name_ + ": line longer than " + std::to_string(kMaxLine) + " characters");
  }
  std::string line = text_.substr(position_, end - position_);
  position_ = end;
  skip_line_end(text_, position_);
  return line;
}

bool DataReader::at_end() const {
  for (std::size_t i = position_; i < text_.size(); ++i) {
    if (!is_blank(text_[i]) && !is_line_end(text_[i])) return false;
  }
  return true;
}

// ---- DataWriter ----

DataWriter::DataWriter(std::filesystem::path path) : path_(std::move(path)) { check_file_name(path_.string()); }

char* DataWriter::room(std::size_t bytes) {
  if (size_ + bytes > capacity_) reserve(std::max(size_ + bytes, 2 * capacity_));
  return text_.get() + size_;
}

void DataWriter::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  bytes = std::max<std::size_t>(bytes, 4096);
  std::unique_ptr<char[]> larger(new char[bytes]);  // not cleared: only what is written is used
  if (size_ > 0) std::memcpy(larger.get(), text_.get(), size_);
  text_ = std::move(larger);
  capacity_ = bytes;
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
  char* const start = room(text.size() + 2);
  if (!text.empty()) std::memcpy(start, text.data(), text.size());
  start[text.size()] = '\r';
  start[text.size() + 1] = '\n';
  size_ += text.size() + 2;
}

void DataWriter::commit() { replace_file(path_, std::string_view(text_.get(), size_)); }

void DataWriter::commit_unless_same() { replace_file_unless_same(path_, std::string_view(text_.get(), size_)); }

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.string();
  const Target target = look_at(name);
  TemporaryFile temporary(name, target.mode);
  // Every byte written and the file closed without error before the rename: a full disk, a
  // size limit or a refused write shows up here and leaves the old file as it was. There is no
  // fsync: it would cost more than the whole calculation, and the suite guards against failing
  // operations, not against the machine losing power.
  const bool written = write_all(temporary.fd(), bytes) && temporary.set_mode() && temporary.close() &&
                       temporary.rename_to(name, target.exchange);
  if (!written) {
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
