// text_output.cpp -- column keeping and the 80-column wrap
#include "text_output.h"

#include <algorithm>
#include <string>

namespace krv {

void TextOutput::write(std::string_view text) {
  // Runs of characters up to the next line end or the end of the screen line, each put out whole.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t room = column_ <= kScreenColumns ? static_cast<std::size_t>(kScreenColumns + 1 - column_) : 0;
    const std::size_t line_end = std::min(text.find('\n', start), text.size());
    const std::size_t run = std::min(line_end - start, room);
    if (run > 0) {
      put_text(text.substr(start, run));
      column_ += static_cast<int>(run);
      start += run;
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
