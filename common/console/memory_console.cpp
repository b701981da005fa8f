// memory_console.cpp -- the in-memory and silent backends
#include "memory_console.h"

#include "failure.h"
#include "graphics_screen.h"
#include "screen_font.h"

namespace krv {

// ---- MemoryConsole --------------------------------------------------------------------------

MemoryConsole::MemoryConsole(std::string input) : input_(std::move(input)) {}

// The form feed goes straight into screen_, past the column keeping of write(), so the column has
// to be set back to 1 by hand.
void MemoryConsole::clear_screen() {
  screen_ += '\f';
  set_column(1);
}

void MemoryConsole::beep() { screen_ += '\a'; }

Key MemoryConsole::read_key() { return read_stream_key(input_); }

// Input that has ended throws before anything is echoed. The caller gets the text as screen_text()
// leaves it, the same as on the screen, not the raw script bytes.
std::string MemoryConsole::read_line() {
  std::string line = screen_text(read_stream_line(input_));
  write_line(line);  // the typed line and its Return, as a person sees them
  return line;
}

// Defined here because destroying graphics_ needs the complete GraphicsScreen type.
MemoryConsole::~MemoryConsole() = default;

// Keeps its own copy, replacing the previous one; after two calls the count has risen by 2 but
// only the second picture remains.
void MemoryConsole::show_graphics(const GraphicsScreen& screen, const std::string& png_name) {
  graphics_ = std::make_unique<GraphicsScreen>(screen);
  picture_name_ = png_name;
  ++graphics_shown_;
}

// ---- SilentConsole --------------------------------------------------------------------------

Key SilentConsole::read_key() { throw EndOfInput(); }
// An empty line returned instead would pass as an answer: ask_integer() takes it as 0.
std::string SilentConsole::read_line() { throw EndOfInput(); }

}  // namespace krv
