// console.cpp -- column keeping, the in-memory and silent backends, and the printer
#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "failure.h"
#include "graphics_screen.h"
#include "screen_font.h"

namespace krv {

// ---- TextOutput -----------------------------------------------------------------------------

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

// ---- MemoryConsole --------------------------------------------------------------------------

MemoryConsole::MemoryConsole(std::string input) : input_(std::move(input)) {}

void MemoryConsole::clear_screen() {
  screen_ += '\f';
  set_column(1);
}

void MemoryConsole::beep() { screen_ += '\a'; }

Key MemoryConsole::read_key() { return read_stream_key(input_); }

std::string MemoryConsole::read_line() {
  std::string line = screen_text(read_stream_line(input_));
  write_line(line);  // the typed line and its Return, as a person sees them
  return line;
}

MemoryConsole::~MemoryConsole() = default;

void MemoryConsole::show_graphics(const GraphicsScreen& screen, const std::string& png_name) {
  graphics_ = std::make_unique<GraphicsScreen>(screen);
  picture_name_ = png_name;
  ++graphics_shown_;
}

// ---- SilentConsole --------------------------------------------------------------------------

Key SilentConsole::read_key() { throw EndOfInput(); }
std::string SilentConsole::read_line() { throw EndOfInput(); }

// ---- Printer --------------------------------------------------------------------------------

Printer::Printer(std::filesystem::path path) : path_(std::move(path)) {}

void Printer::send_bytes(std::string_view bytes) { append(bytes); }

void Printer::form_feed() { append("\f"); }

void Printer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // Opened for every piece of output, so that the file can be printed or viewed at any time.
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw file_failure(path_.string(), errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw file_failure(path_.string(), error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw file_failure(path_.string(), errno);
}

}  // namespace krv
