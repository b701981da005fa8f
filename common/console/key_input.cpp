// key_input.cpp -- input bytes turned into keys and lines, and the line editor of the terminal
#include "key_input.h"

#include "failure.h"
#include "screen_font.h"

namespace krv {

namespace {

constexpr char kEscape = '\x1b';
constexpr char kEndOfTransmission = '\x04';  // Ctrl-D
constexpr char kBackspace = '\x08';
constexpr char kDeleteByte = '\x7f';  // what most terminals send for the Backspace key

/// Soft codes of the extended keys: escape sequence (after ESC) -> PC scan code. Both the cursor
/// key forms ("[A" and "OA") and the forms of Home and End of the common terminals are here.
struct KeySequence {
  std::string_view sequence;
  unsigned char scan_code;
};
constexpr KeySequence kKeySequences[] = {
    {"[A", scan::kUp},      {"[B", scan::kDown},      {"[C", scan::kRight},    {"[D", scan::kLeft},
    {"OA", scan::kUp},      {"OB", scan::kDown},      {"OC", scan::kRight},    {"OD", scan::kLeft},
    {"[H", scan::kHome},    {"[F", scan::kEnd},       {"OH", scan::kHome},     {"OF", scan::kEnd},
    {"[1~", scan::kHome},   {"[4~", scan::kEnd},      {"[7~", scan::kHome},    {"[8~", scan::kEnd},
    {"[2~", scan::kInsert}, {"[3~", scan::kDelete},   {"[5~", scan::kPageUp},  {"[6~", scan::kPageDown},
    {"OP", 59},             {"OQ", 60},               {"OR", 61},              {"OS", 62},
    {"[11~", 59},           {"[12~", 60},             {"[13~", 61},            {"[14~", 62},
    {"[15~", 63},           {"[17~", 64},             {"[18~", 65},            {"[19~", 66},
    {"[20~", 67},           {"[21~", 68},
};

constexpr std::size_t kLongestSequence = 6;

Key return_key() { return Key(1, kReturnKey); }

}  // namespace

bool ScriptSource::next(char& byte) {
  if (position_ >= script_.size()) return false;
  byte = script_[position_++];
  return true;
}

Key read_stream_key(ByteSource& source) {
  char byte;
  if (!source.next(byte)) throw EndOfInput();
  if (byte == '\r' || byte == '\n') return return_key();
  if (byte == '\0') {
    char scan_code;
    if (source.next(scan_code)) return Key{'\0', scan_code};
  }
  return Key(1, byte);
}

std::string read_stream_line(ByteSource& source) {
  std::string line;
  char byte;
  bool began = false;
  while (source.next(byte)) {
    began = true;
    if (byte == '\n') break;
    line += byte;
  }
  if (!began) throw EndOfInput();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<unsigned char> scan_code_of(std::string_view sequence) {
  for (const auto& key : kKeySequences) {
    if (key.sequence == sequence) return key.scan_code;
  }
  return std::nullopt;
}

Key read_terminal_key(ByteSource& source) {
  for (;;) {
    char byte;
    if (!source.next(byte)) throw EndOfInput();
    if (byte == '\r' || byte == '\n') return return_key();
    if (byte != kEscape || !source.follows()) return Key(1, byte);
    // The sequence ends at its final byte: the second byte after "O", a byte from "@" to "~"
    // after "[" and its parameters; a runaway sequence ends after a few bytes.
    std::string sequence;
    while (source.follows() && source.next(byte)) {
      sequence += byte;
      bool final_byte = sequence.size() >= 2 && (sequence[0] == 'O' || (byte >= 0x40 && byte <= 0x7e));
      if (final_byte || sequence.size() > kLongestSequence) break;
    }
    if (auto scan_code = scan_code_of(sequence)) return extended_key(*scan_code);
    // A sequence the suite has no key for is dropped; wait for the next key.
  }
}

// ---- LineEditor -----------------------------------------------------------------------------

std::string LineEditor::line() const {
  std::string text;
  for (const std::string& character : line_) text += character;
  return text;
}

std::string LineEditor::from_cursor() const {
  std::string text;
  for (std::size_t k = cursor_; k < line_.size(); ++k) text += line_[k];
  return text;
}

bool LineEditor::take(const Key& key) {
  if (key.empty()) return false;
  const char first = key[0];
  if (key.size() == 2 && first == '\0') {
    pending_.clear();
    switch (static_cast<unsigned char>(key[1])) {
      case scan::kLeft:
        if (cursor_ > 0) {
          --cursor_;
          echo_ += '\b';
        }
        break;
      case scan::kRight:
        if (cursor_ < line_.size()) echo_ += line_[cursor_++];
        break;
      case scan::kHome:
        echo_.append(cursor_, '\b');
        cursor_ = 0;
        break;
      case scan::kEnd:
        echo_ += from_cursor();
        cursor_ = line_.size();
        break;
      case scan::kDelete:
        if (cursor_ < line_.size()) erase_at_cursor();
        break;
      default:
        break;  // Up, Down, the function keys: nothing to do in a line
    }
    return false;
  }
  if (key.size() != 1) return false;
  if (static_cast<unsigned char>(first) >= 0x80) {
    take_utf8_byte(first);
    return false;
  }
  pending_.clear();  // a character begun and not finished is dropped
  if (first == kReturnKey) {
    echo_ += from_cursor();  // the cursor to the end first, so that nothing typed is overwritten
    echo_ += '\n';
    cursor_ = line_.size();
    return true;
  }
  if (first == kBackspace || first == kDeleteByte) {
    if (cursor_ > 0) {
      --cursor_;
      echo_ += '\b';
      erase_at_cursor();
    }
    return false;
  }
  if (first == kEndOfTransmission && line_.empty()) throw EndOfInput();
  if (first >= 0x20 && first <= 0x7e) insert(std::string(1, first));
  return false;  // other control characters are not part of a line
}

void LineEditor::take_utf8_byte(char byte) {
  // The bytes of one character arrive as keys of their own. A character the screen's character
  // set has is inserted as typed, any other as "?"; bytes that form no character are dropped.
  pending_ += byte;
  const std::optional<Utf8Character> next = next_utf8_character(pending_);
  const unsigned char lead = static_cast<unsigned char>(pending_[0]);
  const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (next->character == kMalformed) {
    // Either complete and malformed, or a byte that cannot continue what came before.
    if (next->length < pending_.size() || pending_.size() >= expected) pending_.clear();
    if (lead < 0xC2 || lead > 0xF4) pending_.clear();
    return;
  }
  insert(screen_text(pending_));
  pending_.clear();
}

void LineEditor::insert(const std::string& character) {
  if (line_.size() >= room_) {
    echo_ += '\a';
    return;
  }
  line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(cursor_), character);
  // The new character and the rest of the line after it, then the cursor back to after the new one.
  echo_ += from_cursor();
  ++cursor_;
  echo_.append(line_.size() - cursor_, '\b');
}

void LineEditor::erase_at_cursor() {
  line_.erase(line_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  // The rest of the line one place to the left, a blank over its old last character, and back.
  echo_ += from_cursor();
  echo_ += ' ';
  echo_.append(line_.size() - cursor_ + 1, '\b');
}

std::string LineEditor::take_echo() {
  std::string echo;
  echo.swap(echo_);
  return echo;
}

}  // namespace krv
