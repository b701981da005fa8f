// file_names.cpp -- names that become file names, and text quoted in a failure's reason
#include "file_names.h"

#include "failure.h"

namespace krv {

namespace {

/// NUL to US, and DEL.
bool is_control(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20; the
  // cast keeps them, UTF-8 letters among them, out of the control characters.
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}
bool holds_control(std::string_view text) {
  for (const char c : text) {
    if (is_control(c)) return true;
  }
  return false;
}

}  // namespace

std::string visible_text(std::string_view text) {
  constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  // The limit counts bytes of the text, not characters shown: 40 control bytes come out as 160
  // characters.
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (is_control(text[i])) {
      shown += "\\x";
      // High half first: a line feed, 0x0A, gives the digits 0 and A.
      shown += kHex[code >> 4];
      shown += kHex[code & 0xF];
    } else {
      shown += text[i];
    }
  }
  if (text.size() > kShown) shown += "...";
  return shown;
}

void check_file_name(const std::string& name) {
  if (holds_control(name)) throw Failure(visible_text(name) + ": the file name holds a control character");
}

void check_data_set_name(std::string_view name) {
  // Goes first, so an empty name or one with a slash is refused for that, even if it also holds a
  // control character.
  check_data_set_place(name);
  if (holds_control(name)) throw Failure(visible_text(name) + ": the data-set name holds a control character");
}

void check_data_set_place(std::string_view name) {
  if (name.empty()) throw Failure("the data-set name is empty");
  if (name.find('/') != std::string_view::npos) {
    throw Failure(visible_text(name) + ": a data-set name holds no \"/\": its files lie in the current folder");
  }
}

}  // namespace krv
