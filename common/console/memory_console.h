// memory_console.h -- consoles that live in memory: scripted input and a kept screen text for
//                     the tests, and one that shows nothing for the benchmarks
//
// MemoryConsole   scripted input in, screen text out, the last graphics screen kept
// SilentConsole   writes nothing and reads nothing
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console.h"

namespace krv {

/// In-memory backend for tests: scripted input in, screen text out. The screen text is what the
/// pipe backend writes: a form feed for each clear screen, BEL for each beep, LF line ends.
class MemoryConsole : public Console {
 public:
  explicit MemoryConsole(std::string input = {});
  ~MemoryConsole() override;

  void clear_screen() override;
  void beep() override;
  Key read_key() override;           // as from a pipe: read_stream_key()
  std::string read_line() override;  // as from a pipe: read_stream_line(), then echoed
  /// Keeps the bitmap and the picture's name, for the tests to check.
  void show_graphics(const GraphicsScreen& screen, const std::string& png_name) override;

  const std::string& screen() const { return screen_; }
  /// The last graphics screen shown, and its picture's name; nothing before the first.
  const GraphicsScreen* graphics() const { return graphics_.get(); }
  const std::string& picture_name() const { return picture_name_; }
  int graphics_shown() const { return graphics_shown_; }
  /// Input not consumed yet.
  std::string_view pending_input() const { return input_.pending(); }
  void add_input(std::string_view more) { input_.add(more); }
  /// As if the screen were shown in a window of that size.
  void set_window_size(WindowSize size) { window_ = size; }
  std::optional<WindowSize> window_size() const override { return window_; }

 protected:
  void put_text(std::string_view text) override { screen_ += text; }
  void put_line_end() override { screen_ += '\n'; }

 private:
  ScriptSource input_;
  std::string screen_;
  std::unique_ptr<GraphicsScreen> graphics_;
  std::string picture_name_;
  int graphics_shown_ = 0;
  std::optional<WindowSize> window_;
};

/// Writes nothing and reads nothing (benchmarks): every read ends input.
class SilentConsole : public Console {
 public:
  bool discards_output() const override { return true; }
  void clear_screen() override {}
  void beep() override {}
  void show_graphics(const GraphicsScreen&, const std::string&) override {}
  Key read_key() override;
  std::string read_line() override;

 protected:
  void put_text(std::string_view) override {}
  void put_line_end() override {}
};

}  // namespace krv
