// file_window.cpp -- window buffers, given back for the next reader or writer
#include "file_window.h"

#include <new>
#include <utility>
#include <vector>

namespace krv {

namespace {

/// Window buffers given back, for the next reader or writer: their pages are already there.
thread_local std::vector<std::unique_ptr<char[]>> spare_windows;

}  // namespace

WindowBuffer::WindowBuffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity == kFileWindow && !spare_windows.empty()) {
    bytes_ = std::move(spare_windows.back());
    spare_windows.pop_back();
  } else {
    bytes_.reset(new char[capacity]);  // not cleared: only what is read or written is used
  }
}

WindowBuffer::~WindowBuffer() {
  if (capacity_ != kFileWindow || !bytes_) return;
  try {
    spare_windows.push_back(std::move(bytes_));
  } catch (const std::bad_alloc&) {
    // not kept, then: freed with the unique_ptr
  }
}

}  // namespace krv
