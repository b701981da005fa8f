// file_window.h -- the buffers data files are read through and written from, a window at a time
//
// kFileWindow, kSmallestWindow   the window's size, and the smallest a reader takes
// WindowBuffer                   a window's buffer, kept for the next reader or writer
#pragma once

#include <cstddef>
#include <memory>

namespace krv {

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

}  // namespace krv
