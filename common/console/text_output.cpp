// text_output.cpp -- column keeping and the 80-column wrap
#include "text_output.h"

#include <algorithm>
#include <string>

namespace krv {

namespace {

struct Run {
  std::size_t bytes = 0;
  std::size_t columns = 0;
};

/// The first `room` characters of `text` (all of it when it has fewer): a UTF-8 character takes
/// one column whatever its bytes, so its continuation bytes count for none.
Run run_of_columns(std::string_view text, std::size_t room) {
  Run run;
  for (; run.bytes < text.size(); ++run.bytes) {
    if ((static_cast<unsigned char>(text[run.bytes]) & 0xC0) == 0x80) continue;
    if (run.columns == room) break;
    ++run.columns;
  }
  return run;
}

}  // namespace

void TextOutput::write(std::string_view text) {
  // Runs of characters up to the next line end or the end of the screen line, each put out whole.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t room = column_ <= kScreenColumns ? static_cast<std::size_t>(kScreenColumns + 1 - column_) : 0;
    const std::size_t line_end = std::min(text.find('\n', start), text.size());
    const std::string_view piece = text.substr(start, line_end - start);
    const Run run = run_of_columns(piece, room);
    if (run.bytes > 0) {
      put_text(piece.substr(0, run.bytes));
      column_ += static_cast<int>(run.columns);
      start += run.bytes;
      if (start == text.size()) break;
    }
    if (text[start] == '\n') ++start;  // the line end itself
    // otherwise the 81st character of a line, which goes to the start of the next one
    put_line_end();
    column_ = 1;
  }
}

void TextOutput::write_line(std::string_view text) {
  write(text);
  put_line_end();
  column_ = 1;
}

void TextOutput::write_lines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) write_line(line);
}

void TextOutput::move_to_column(int n) {
  if (n < 1) n = 1;
  if (n > kScreenColumns) n = kScreenColumns;
  if (column_ > n) write_line();
  write(std::string(static_cast<std::size_t>(n - column_), ' '));
}

}  // namespace krv
