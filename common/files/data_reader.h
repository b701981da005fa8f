// data_reader.h -- the one reader of every data file of the suite
//
// DataReader   reads numbers field by field (blanks, commas, line ends separate fields) and whole lines
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "file_replacement.h"
#include "file_window.h"

namespace krv {

/// The longest field DataReader takes as a number, and the longest line read_line() takes: the
/// general form needs about 25 characters, a name fewer than a path.
inline constexpr std::size_t kMaxNumberField = 400;
inline constexpr std::size_t kMaxLine = 4096;
/// The largest data file DataReader reads; those of the suite, even the line file of seven spins,
/// stay below a few hundred KB.
inline constexpr std::size_t kMaxDataFile = std::size_t{64} << 20;

/// Reads a data file as sequential file input does. The file is opened, looked at and its first
/// window read when the reader is made; every failure (missing file, a file name holding a
/// control character, a file that is not a regular file or larger than kMaxDataFile, end of
/// file before a value, a field that is not a number, a line longer than kMaxLine) is a Failure
/// naming the file. Every file opened is recorded as read, as it was then (note_file_read()), for
/// a replacement that must find it unchanged.
class DataReader {
 public:
  explicit DataReader(const std::filesystem::path& path) : DataReader(path, kFileWindow) {}
  /// The same through a window of `window` bytes, at least kSmallestWindow: the tests read
  /// through windows both smaller and larger than their files.
  DataReader(const std::filesystem::path& path, std::size_t window);
  ~DataReader();
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;

  /// The next numeric field: general form (exponent D or E) or any plain decimal form.
  double read_number();
  /// The next numeric field as a single-precision target takes it; a value beyond the range of
  /// float is an overflow (Failure), never an infinity.
  float read_single();
  /// The next values.size() numeric fields, one after the other, as read_number() and
  /// read_single() read each (the tables of the data files: one call, the place in the text
  /// kept at hand).
  void read_numbers(std::span<double> values);
  void read_singles(std::span<float> values);
  /// The next numeric field as a 16-bit integer target takes it (rounded; overflow fails).
  std::int16_t read_integer();
  /// The rest of the current line up to its line end (CR LF, LF or a lone CR), as a name is read.
  std::string read_line();
  /// True when nothing but blanks and line ends remains.
  bool at_end() const;

  const std::string& name() const { return name_; }
  /// The file as it was when it was opened.
  const FileIdentity& identity() const { return identity_; }

 private:
  /// The window moved on to the place read next, and filled from the file as far as it goes.
  void refill();
  /// At least `bytes` bytes from the place read next in the window, unless the file ends sooner.
  void look_ahead(std::size_t bytes) {
    if (size_ - position_ < bytes && !file_end_) refill();
  }
  /// The next numeric field (the place read next after it), as much of it as a number can have
  /// and one character more: a longer field is no number, and its first characters show which.
  std::string take_field();
  /// After a number: blanks, then one comma or one line end.
  void end_field();
  void skip_line_end();
  /// The next numeric field the quick way (decimal_field.h), and its text when `field_text` is
  /// given; false, and nothing read, where only the full reader can take it.
  template <typename Real>
  bool quick(Real& value, std::string* field_text);
  double number(std::string* field_text);
  float single();
  /// values.size() numeric fields into values, the quick way where it applies.
  template <typename Real>
  void read_table(std::span<Real> values);

  std::string name_;
  FileIdentity identity_;
  int fd_ = -1;  // open until the file's end has been read
  WindowBuffer window_;
  // window_.data()[0, size_) holds the file's bytes from file_offset_ - size_ on; position_ is
  // the place read next.
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  std::uintmax_t file_offset_ = 0;
  bool file_end_ = false;
};

}  // namespace krv
