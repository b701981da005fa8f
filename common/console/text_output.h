// text_output.h -- text written onto 80-column lines, for the screen and the printer alike
//
// TextOutput   column keeping, print positions and the 80-column wrap
#pragma once

#include <initializer_list>
#include <string_view>

namespace krv {

inline constexpr int kScreenColumns = 80;

/// Text written item by item onto 80-column lines: keeps the cursor column itself so that column
/// positioning and wrapping behave alike on every backend and on the printer.
class TextOutput {
 public:
  virtual ~TextOutput() = default;

  /// Text without a line end; a character that would stand in column 81 starts a new line.
  void write(std::string_view text);
  /// Text, then a line end. write_line() alone is an empty line, or ends the current one.
  void write_line(std::string_view text = {});
  /// Each text as a line of its own; an empty text is an empty line.
  void write_lines(std::initializer_list<std::string_view> lines);
  /// Blanks up to column n (counted from 1); a line end first when the cursor is beyond it.
  void move_to_column(int n);
  /// The column the next character goes to, from 1.
  int column() const { return column_; }

 protected:
  /// Text without line ends, already cut to the 80-column lines.
  virtual void put_text(std::string_view text) = 0;
  /// One line end, written the backend's own way (LF on screens and pipes, CR LF on the printer).
  virtual void put_line_end() = 0;
  /// For backends whose input echo ends a line (a typed line and its Return).
  void set_column(int column) { column_ = column; }

 private:
  int column_ = 1;
};

}  // namespace krv
