// key_input.h -- input bytes turned into keys and lines, and the line editor of the terminal
//
// Key                one key as the command and answer readers see it
// ByteSource         where input bytes come from: standard input, or a script held in memory
// ScriptSource       the bytes of a script (the in-memory console)
// read_stream_key()  a key from a byte stream without a terminal: CR or LF is Return, NUL and the
//                    byte after it an extended key
// read_stream_line() a line from a byte stream: up to LF, a CR before it dropped
// scan_code_of()     the PC scan code of a terminal's escape sequence
// read_terminal_key() a key from a terminal in raw mode: escape sequences become extended keys
// LineEditor         the line being typed at a terminal: insertion at the cursor, cursor keys, erasing
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

/// One key: one character, or two for an extended key (first character code 0, then the PC
/// scan code: Up 72, Down 80, Left 75, Right 77, F1..F10 59..68, Home 71, End 79, Delete 83).
using Key = std::string;

inline constexpr char kReturnKey = 13;
inline Key extended_key(unsigned char scan_code) { return Key{'\0', static_cast<char>(scan_code)}; }

/// PC scan codes of the extended keys the suite knows.
namespace scan {
inline constexpr unsigned char kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
                               kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
}

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// The next byte; false when input has ended.
  virtual bool next(char& byte) = 0;
  /// True when another byte is waiting or arrives within a moment: the rest of an escape sequence
  /// comes at once, a key typed after ESC does not.
  virtual bool follows() = 0;
};

class ScriptSource : public ByteSource {
 public:
  explicit ScriptSource(std::string script = {}) : script_(std::move(script)) {}
  bool next(char& byte) override;
  bool follows() override { return position_ < script_.size(); }
  void add(std::string_view more) { script_ += more; }
  /// The bytes not read yet.
  std::string_view pending() const { return std::string_view(script_).substr(position_); }

 private:
  std::string script_;
  std::size_t position_ = 0;
};

/// One key: CR or LF is Return, NUL and the byte after it an extended key, any other byte the key
/// itself. EndOfInput when input has ended.
Key read_stream_key(ByteSource& source);
/// One line, up to LF, without it and without a CR before it; a last line without its LF counts.
/// EndOfInput when input has ended before the line began.
std::string read_stream_line(ByteSource& source);

/// The scan code of the extended key a terminal sends as ESC followed by `sequence`; nothing when
/// the suite has no key for it.
std::optional<unsigned char> scan_code_of(std::string_view sequence);
/// One key from a terminal in raw mode: CR or LF is Return; ESC with the bytes that come at once
/// after it is an extended key, or is dropped when the suite has no key for it; ESC alone is the
/// key ESC. EndOfInput when input has ended.
Key read_terminal_key(ByteSource& source);

/// The line typed at a terminal, edited key by key. Printable characters are inserted at the
/// cursor; Left, Right, Home and End move it; Backspace erases before it and Delete under it;
/// Return ends the line. Every other key is ignored. A character typed in UTF-8 arrives as a key
/// per byte and is taken whole: as typed when the text screen's character set has it, otherwise
/// as "?" (screen_font.h); bytes that form no character are ignored. The cursor and the room
/// count characters, not bytes. The echo moves the screen cursor with backspaces only, so that
/// it needs no escape sequence.
class LineEditor {
 public:
  /// `room`: the characters the line may hold (the screen line after the prompt); a printable key
  /// beyond it beeps.
  explicit LineEditor(std::size_t room) : room_(room) {}

  /// Takes one key; true when the key ended the line. Ctrl-D on an empty line ends input
  /// (EndOfInput), as it does in a terminal's own line editing.
  bool take(const Key& key);
  /// The line as typed, in UTF-8.
  std::string line() const;
  /// The cursor's place, in characters from the start of the line.
  std::size_t cursor() const { return cursor_; }
  /// What to write to the screen for the keys taken since the last call; the line end after Return.
  std::string take_echo();

 private:
  void take_utf8_byte(char byte);
  void insert(const std::string& character);
  void erase_at_cursor();
  /// The characters from the cursor to the end of the line.
  std::string from_cursor() const;

  std::size_t room_;
  std::vector<std::string> line_;  // one UTF-8 character each
  std::size_t cursor_ = 0;
  std::string echo_;
  std::string pending_;  // the bytes of a character not complete yet
};

}  // namespace krv
