// Keys and lines from byte streams and from a terminal's escape sequences, and the line editor.
#include <gtest/gtest.h>

#include <vector>

#include "failure.h"
#include "key_input.h"

namespace krv {
namespace {

const Key kReturn(1, kReturnKey);

/// All keys of a script, up to the end of input.
std::vector<Key> keys_of(std::string script, Key (*read)(ByteSource&)) {
  ScriptSource source(std::move(script));
  std::vector<Key> keys;
  try {
    for (;;) keys.push_back(read(source));
  } catch (const EndOfInput&) {
  }
  return keys;
}

TEST(stream_keys, return_extended_keys_and_bytes) {
  using namespace std::string_literals;
  EXPECT_EQ(keys_of("a\r\nZ\0H\0"s, read_stream_key),
            (std::vector<Key>{"a", kReturn, kReturn, "Z", extended_key(72), "\0"s}));
  // No escape sequences without a terminal: ESC is a key like any other.
  EXPECT_EQ(keys_of("\x1b[A", read_stream_key), (std::vector<Key>{"\x1b", "[", "A"}));
}

TEST(stream_lines, run_to_lf_and_drop_the_cr_before_it) {
  ScriptSource source("abc\r\n\nx\ry\r\n\r\r\nlast");
  for (std::string line : {"abc", "", "x\ry", "\r", "last"}) EXPECT_EQ(read_stream_line(source), line);
  EXPECT_THROW(read_stream_line(source), EndOfInput);
  ScriptSource cr_only("\r");
  EXPECT_EQ(read_stream_line(cr_only), "");  // a last line of one CR is an empty line, not the end
}

TEST(terminal_keys, escape_sequences_become_extended_keys) {
  struct Case {
    std::string_view sequence;
    unsigned char scan_code;
  };
  const Case cases[] = {
      {"[A", scan::kUp},     {"[B", scan::kDown},    {"[C", scan::kRight},   {"[D", scan::kLeft},
      {"OA", scan::kUp},     {"OD", scan::kLeft},    {"[H", scan::kHome},    {"OH", scan::kHome},
      {"[1~", scan::kHome},  {"[7~", scan::kHome},   {"[F", scan::kEnd},     {"OF", scan::kEnd},
      {"[4~", scan::kEnd},   {"[8~", scan::kEnd},    {"[3~", scan::kDelete}, {"[2~", scan::kInsert},
      {"[5~", scan::kPageUp}, {"[6~", scan::kPageDown}, {"OP", scan::kF1},   {"OS", 62},
      {"[11~", scan::kF1},   {"[15~", 63},           {"[17~", 64},           {"[21~", scan::kF10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan_code_of(c.sequence), c.scan_code) << c.sequence;
    // Read from the byte stream, with a key after it that must stay unread.
    ScriptSource source("\x1b" + std::string(c.sequence) + "q");
    EXPECT_EQ(read_terminal_key(source), extended_key(c.scan_code)) << c.sequence;
    EXPECT_EQ(source.pending(), "q") << c.sequence;
  }
}

TEST(terminal_keys, unknown_sequences_are_dropped_and_esc_alone_is_a_key) {
  // Ctrl-Right and Shift-Tab have no key in the suite; the key typed after them comes through.
  EXPECT_EQ(keys_of("\x1b[1;5C" "a" "\x1b[Z" "\r\n" "\x1b", read_terminal_key),
            (std::vector<Key>{"a", kReturn, kReturn, "\x1b"}));
  EXPECT_EQ(scan_code_of("[Z"), std::nullopt);
}

// ---- line editor ----------------------------------------------------------------------------

/// One screen line as a terminal shows the editor's echo: characters overwrite at the cursor,
/// a backspace moves it left, BEL shows nothing.
struct ScreenLine {
  std::string text;
  std::size_t cursor = 0;
  bool ended = false;

  void show(const std::string& echo) {
    for (char c : echo) {
      ASSERT_FALSE(ended) << "echo after the line end";
      if (c == '\b') {
        ASSERT_GT(cursor, 0u) << "backspace in column 1";
        --cursor;
      } else if (c == '\n') {
        ended = true;
      } else if (c != '\a') {
        ASSERT_TRUE(c >= 0x20 && c <= 0x7e) << "control character " << int(c) << " in the echo";
        if (cursor == text.size()) text += ' ';
        text[cursor++] = c;
      }
    }
  }
  /// True when the line shows `line`, followed by nothing but the blanks left where characters
  /// were erased.
  bool shows(const std::string& line) const {
    return text.compare(0, line.size(), line) == 0 && text.find_first_not_of(' ', line.size()) == std::string::npos;
  }
};

TEST(line_editor, keys_edit_the_line_and_the_echo_shows_it) {
  const Key left = extended_key(scan::kLeft), right = extended_key(scan::kRight), home = extended_key(scan::kHome),
            end = extended_key(scan::kEnd), del = extended_key(scan::kDelete), backspace = "\x7f";
  struct Case {
    std::vector<Key> keys;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, "abc"},
      {{"a", "c", left, "b"}, "abc"},
      {{"b", "c", home, "a"}, "abc"},
      {{"a", "b", "d", left, left, right, "c"}, "abcd"},
      {{"a", "b", "c", "x", backspace}, "abc"},
      {{"a", "b", "x", "c", left, backspace}, "abc"},
      {{"a", "b", "x", "c", left, "\b"}, "abc"},  // Ctrl-H erases like Backspace
      {{"x", "a", "b", "c", home, del}, "abc"},
      {{"a", "b", "c", home, end, "d"}, "abcd"},
      {{"1", " ", "2", home, right, del}, "12"},
      // Nothing to move or erase at the ends of the line.
      {{home, backspace, left, del, "a", right, del, end, "b"}, "ab"},
      // Keys that are no part of a line: Up, F1, ESC, Tab, Ctrl-A, a byte above 127.
      {{"a", extended_key(scan::kUp), extended_key(scan::kF1), "\x1b", "\t", "\x01", "\xe9", "b"}, "ab"},
      {{"3", left, del, "2"}, "2"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    LineEditor editor(20);
    ScreenLine screen;
    for (const Key& key : c.keys) {
      EXPECT_FALSE(editor.take(key));
      screen.show(editor.take_echo());
      ASSERT_TRUE(screen.shows(editor.line())) << c.line << ": screen \"" << screen.text << "\"";
      ASSERT_EQ(screen.cursor, editor.cursor()) << c.line;
    }
    EXPECT_TRUE(editor.take(kReturn));
    screen.show(editor.take_echo());
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_TRUE(screen.shows(c.line)) << c.line << ": screen \"" << screen.text << "\"";
    EXPECT_TRUE(screen.ended) << c.line;  // Return is echoed as the line end
  }
}

TEST(line_editor, a_utf8_character_is_one_character_of_the_line) {
  const Key left = extended_key(scan::kLeft), backspace = "\x7f";
  struct Case {
    std::vector<Key> keys;  // each byte a key, as the terminal delivers them
    std::string line;
    std::size_t cursor;
  };
  const std::vector<Case> cases = {
      {{"\xce", "\xb2", "x"}, "\u03b2x", 2},                        // beta, kept
      {{"a", "\xe2", "\x82", "\x82", "b"}, "a?b", 3},               // subscript two: not in the set
      {{"\xce", "\xb2", "\xc2", "\xb0", left, backspace}, "\u00b0", 0},  // moved over and erased whole
      {{"\xce", "a", "\xb2", "b"}, "ab", 2},                         // no character: dropped
  };
  for (const auto& c : cases) {
    LineEditor editor(20);
    std::string echo;
    for (const Key& key : c.keys) EXPECT_FALSE(editor.take(key));
    echo = editor.take_echo();
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_EQ(editor.cursor(), c.cursor) << c.line;
    EXPECT_TRUE(editor.take(kReturn));
    echo += editor.take_echo();
    // The echo holds the characters whole: no byte of one is split from the others.
    EXPECT_NE(echo.find(c.line), std::string::npos) << c.line;
  }
  LineEditor full(2);
  for (const char* key : {"\xce", "\xb2", "\xce", "\xb4", "x"}) full.take(key);
  EXPECT_EQ(full.line(), "\u03b2\u03b4");  // the room counts characters
}

TEST(line_editor, a_full_line_beeps_and_ctrl_d_ends_input_on_an_empty_line) {
  LineEditor editor(2);
  for (const char* key : {"a", "b", "c"}) editor.take(key);
  EXPECT_EQ(editor.line(), "ab");
  EXPECT_EQ(editor.take_echo(), "ab\a");
  editor.take("\x04");  // not on an empty line: ignored
  EXPECT_EQ(editor.line(), "ab");

  LineEditor empty(10);
  EXPECT_THROW(empty.take("\x04"), EndOfInput);
}

}  // namespace
}  // namespace krv
