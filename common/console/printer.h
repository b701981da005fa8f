// printer.h -- the printer: printed output appended to "printer.prn" piece by piece
//
// Printer   the printer byte stream, with the column keeping of the screen
#pragma once

#include <filesystem>
#include <string_view>

#include "text_output.h"

namespace krv {

/// The printer: a byte stream appended to a file (by default "printer.prn" in the current folder),
/// opened for each piece of output so that it can be printed or viewed at any time. Lines end
/// with CR LF. A failing open or write is a printer fault (Failure).
class Printer : public TextOutput {
 public:
  explicit Printer(std::filesystem::path path = "printer.prn");
  /// Bytes as they stand, no line end and no column change (control sequences, form feed).
  void send_bytes(std::string_view bytes);
  /// The form-feed byte 12.
  void form_feed();
  const std::filesystem::path& path() const { return path_; }

 protected:
  void put_text(std::string_view text) override { append(text); }
  void put_line_end() override { append("\r\n"); }

 private:
  void append(std::string_view bytes);
  std::filesystem::path path_;
};

}  // namespace krv
