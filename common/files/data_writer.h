// data_writer.h -- the one writer of every data file of the suite
//
// DataWriter   collects lines (CR LF, general number form) and replaces the file whole on commit()
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "file_replacement.h"
#include "file_window.h"

namespace krv {

/// Collects the lines of a data file and writes it whole: a temporary file in the same folder is
/// written, closed and put in the old one's place in one step (exchanged with it, or renamed to
/// its name), as FileReplacement does. A file the user may not write is not replaced, nor a
/// guarded one changed since it was read (OnlyIfUnchangedSinceRead). An old file that cannot be
/// removed after the exchange is reported (Failure), the new file being in place.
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
  std::unique_ptr<FileReplacement> temporary_;  // once a window has been written
  std::string failure_;                   // the first failure of a window's write, raised on commit
};

}  // namespace krv
