// data_reader.cpp -- reading data files field by field, through a window of the file
#include "data_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "decimal_field.h"
#include "failure.h"
#include "file_names.h"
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

}  // namespace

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
  if (!value) throw Failure(name_ + ": not a number: " + visible_text(field));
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
    throw Failure(name_ + (is_number ? ": overflow: " : ": not a number: ") + visible_text(field));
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

}  // namespace krv
