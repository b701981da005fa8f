// data_file.h -- the one reader and the one writer of every data file of the suite
//
// DataReader   reads numbers field by field (blanks, commas, line ends separate fields) and whole lines
// DataWriter   collects lines (CR LF, general number form) and replaces the file whole on commit()
// check_data_set_name()  refuses a name that cannot be the stem of a file name
// FileIdentity           what stands under a file name, to tell whether another program replaced it
// OnlyIfUnchangedSinceRead  a replacement refused when the file changed since this program read it
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace krv {

/// Refuses (Failure) a data-set name that cannot be the stem of the data set's files in the
/// current folder: one that names files elsewhere (check_data_set_place()), and one holding a
/// NUL byte or another control character (the system would cut a file name short at a NUL: "TE"
/// for "TE\0ST.0").
void check_data_set_name(std::string_view name);
/// Refuses (Failure) a data-set name whose files would not be the current folder's own: an empty
/// one (they would be the hidden ".0", ".inf") and one holding "/" (they would lie in another
/// folder). A name holding a control character opens no file at all; it is refused at use.
void check_data_set_place(std::string_view name);

/// What stands under a file name: its device and inode, its size and its modification time to
/// the nanosecond. A file another program replaced (a new inode) or wrote (a new time or size)
/// since has another identity.
struct FileIdentity {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::uintmax_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// While it lives, a replacement of the file `file_name` (DataWriter, replace_file()) is refused
/// with a Failure naming the file, which stays as it is, unless the file under that name is the
/// very one this program last read there (or last put there): when another program has replaced
/// or written it since, writing now would lose what that program wrote. A file this program has
/// not read is refused as well, for what is written was not read from it.
class OnlyIfUnchangedSinceRead {
 public:
  explicit OnlyIfUnchangedSinceRead(std::string file_name);
  ~OnlyIfUnchangedSinceRead();
  OnlyIfUnchangedSinceRead(const OnlyIfUnchangedSinceRead&) = delete;
  OnlyIfUnchangedSinceRead& operator=(const OnlyIfUnchangedSinceRead&) = delete;

 private:
  std::string file_name_;
};

/// Forgets that this program read `file_name`: what it took from the file did not reach its
/// tables (a load that failed part-way), so the file counts as not read.
void forget_file_read(const std::string& file_name);

/// Whether a replaced file is flushed to the disk: a file that holds what a person typed is,
/// before it takes the old one's place, and its folder after; a file that can be calculated
/// again is left to the system's usual write-back, which costs nothing while the program waits.
enum class Durability { derived, flushed };

/// The longest field DataReader takes as a number, and the longest line read_line() takes: the
/// general form needs about 25 characters, a name fewer than a path.
inline constexpr std::size_t kMaxNumberField = 400;
inline constexpr std::size_t kMaxLine = 4096;
/// The largest data file DataReader reads; those of the suite, even the line file of seven spins,
/// stay below a few hundred KB.
inline constexpr std::size_t kMaxDataFile = std::size_t{64} << 20;

/// What DataReader reads a file through and DataWriter writes it from, a window of the file at a
/// time: a buffer's pages cost a page fault each when first touched (some microseconds apiece),
/// so the buffers are small, and kept for the next reader or writer of the program.
inline constexpr std::size_t kFileWindow = std::size_t{32} << 10;
/// The smallest window a reader takes: room for the longest line and its line end, with the
/// bytes kept before the place read next.
inline constexpr std::size_t kSmallestWindow = std::size_t{8} << 10;

/// A buffer of the file window's size taken from those the program keeps, or a new one; given
/// back when it goes.
class WindowBuffer {
 public:
  explicit WindowBuffer(std::size_t capacity);
  ~WindowBuffer();
  WindowBuffer(const WindowBuffer&) = delete;
  WindowBuffer& operator=(const WindowBuffer&) = delete;
  char* data() const { return bytes_.get(); }
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
};

/// Reads a data file as sequential file input does. The file is opened, looked at and its first
/// window read when the reader is made; every failure (missing file, a file name holding a
/// control character, a file that is not a regular file or larger than kMaxDataFile, end of
/// file before a value, a field that is not a number, a line longer than kMaxLine) is a Failure
/// naming the file.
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

/// Collects the lines of a data file and writes it whole: a temporary file in the same folder is
/// written, closed and put in the old one's place in one step (exchanged with it, or renamed to
/// its name). A file the user may not write is not replaced. The temporary's name says whose it
/// is (".krv", the process id, "-", six letters or digits), and the first replacement of a
/// program in a folder removes the temporaries there of programs no longer running (killed while
/// they wrote). The new file gets the old one's mode when that was a regular file (or a link to
/// one), else the usual mode of a new file. An old file that cannot be removed after the exchange
/// is reported (Failure), the new file being in place.
/// A failing write leaves the old file byte for byte and no temporary behind, and raises a
/// Failure naming the file, on commit(), whenever the write in fact failed: a file larger than
/// the window is written to its temporary a window at a time as it is collected.
class DataWriter {
 public:
  /// A path holding a control character is refused here (Failure).
  explicit DataWriter(std::filesystem::path path);
  ~DataWriter();
  DataWriter(const DataWriter&) = delete;
  DataWriter& operator=(const DataWriter&) = delete;

  void write_number(double value);   // general form, double precision
  void write_number(float value);    // general form, single precision
  void write_number(int value);      // general form, integer
  void write_number(std::int16_t value) { write_number(static_cast<int>(value)); }
  void write_line(std::string_view text);  // text as it stands, then CR LF

  /// Replaces the file by what was written so far.
  void commit(Durability durability = Durability::derived);
  /// The same, but a file that holds exactly these bytes already is left as it is (the hand-over
  /// file, which most programs pass on unchanged). A file the user may not write is refused all
  /// the same.
  void commit_unless_same();

 private:
  struct Temporary;
  /// Room for `bytes` more bytes at the end of the text; returns where they go.
  char* room(std::size_t bytes) {
    if (size_ + bytes > window_.capacity()) write_window();
    return window_.data() + size_;
  }
  /// The window written to the temporary file (made first), and emptied.
  void write_window();

  std::filesystem::path path_;
  // The text, written in place: a number goes straight from the number form into it.
  WindowBuffer window_;
  std::size_t size_ = 0;
  std::unique_ptr<Temporary> temporary_;  // once a window has been written
  std::string failure_;                   // the first failure of a window's write, raised on commit
};

/// Replaces the file whole by `bytes`, as DataWriter::commit() does: a temporary file in the same
/// folder, written, closed and put in the old one's place in one step; a write-protected file is
/// refused. A failure leaves the old file byte for byte and no temporary behind (Failure naming
/// the file).
void replace_file(const std::filesystem::path& path, std::string_view bytes,
                  Durability durability = Durability::derived);
/// replace_file(), unless the file is a regular file that holds exactly `bytes` already.
void replace_file_unless_same(const std::filesystem::path& path, std::string_view bytes);

}  // namespace krv
