// terminal.cpp -- the terminal and pipe backends of the console
//
// Escape sequences sent, only when standard output is a terminal:
//   ESC [ 2 J  ESC [ H      clear the screen, cursor home
//   ESC [ <n> m             colours of the start-up screen (foreground, background)
//   ESC [ 0 m               normal colours again, when the terminal is restored
// Without a terminal on standard output: a form feed for clear screen, BEL for the beep, no codes.
//
// Keys: with a terminal on standard input a key is read in raw mode without echo, raw mode held
// only while the key is awaited; the extended keys arrive as escape sequences and are turned into
// the two-character keys (code 0, then the PC scan code). A line is read in the terminal's own
// edited mode. Without a terminal, a key is the next byte of standard input and a line runs to the
// next LF; both are read one byte at a time, so that nothing beyond them is consumed before a
// hand-over passes standard input on to the next program.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console.h"
#include "failure.h"

namespace krv {

namespace {

/// Soft codes of the extended keys: escape sequence (after ESC) -> PC scan code.
struct KeySequence {
  std::string_view sequence;
  unsigned char scan_code;
};
constexpr KeySequence kKeySequences[] = {
    {"[A", 72},  {"[B", 80},  {"[C", 77},  {"[D", 75},  {"OA", 72},  {"OB", 80},  {"OC", 77},
    {"OD", 75},  {"[H", 71},  {"[F", 79},  {"OH", 71},  {"OF", 79},  {"[1~", 71}, {"[4~", 79},
    {"[7~", 71}, {"[8~", 79}, {"OP", 59},  {"OQ", 60},  {"OR", 61},  {"OS", 62},  {"[11~", 59},
    {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66},
    {"[20~", 67}, {"[21~", 68},
};

// The terminal as it was found; restored from the signal handler too, so plain globals.
struct termios saved_mode;
volatile sig_atomic_t have_saved_mode = 0;
volatile sig_atomic_t raw_mode_on = 0;
volatile sig_atomic_t colours_changed = 0;

constexpr char kNormalColours[] = "\x1b[0m";

void leave_raw_mode() {
  if (raw_mode_on) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    raw_mode_on = 0;
  }
}

void restore_from_signal(int signal_number) {
  // Only async-signal-safe work: the saved mode, normal colours, then the default action.
  if (have_saved_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  if (colours_changed) {
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, kNormalColours, sizeof kNormalColours - 1);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

/// Reads one byte from standard input; false at end of input.
bool read_byte(char& byte) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return true;
    if (n == 0) return false;
    if (errno != EINTR) throw file_failure("standard input", errno);
  }
}

/// True when another byte arrives within a short time (the rest of an escape sequence).
bool byte_follows() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 50) == 1;
}

int ansi_colour(int pc_colour) {
  // The 16-colour text palette in PC order (blue is 1, red 4) against the ANSI order (red 1, blue 4).
  static constexpr int kAnsiOrder[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOrder[pc_colour & 7];
}

class StreamConsole;
StreamConsole* active_console = nullptr;  // the one console of this process, for restore_terminal()

class StreamConsole : public Console {
 public:
  StreamConsole(bool terminal_in, bool terminal_out) : terminal_in_(terminal_in), terminal_out_(terminal_out) {}
  ~StreamConsole() override {
    flush();
    if (active_console == this) active_console = nullptr;
  }

  void clear_screen() override {
    output_ += terminal_out_ ? "\x1b[2J\x1b[H" : "\f";
    set_column(1);
  }
  void beep() override { output_ += '\a'; }
  void set_colours(int foreground, int background) override {
    if (!terminal_out_) return;
    output_ += "\x1b[" + std::to_string((foreground >= 8 ? 90 : 30) + ansi_colour(foreground)) + ";" +
               std::to_string((background >= 8 ? 100 : 40) + ansi_colour(background)) + "m";
    colours_changed = 1;
  }

  Key read_key() override {
    flush();
    return terminal_in_ ? read_terminal_key() : read_pipe_key();
  }

  std::string read_line() override {
    flush();
    std::string line;
    char byte;
    for (;;) {
      if (!read_byte(byte)) {
        if (line.empty()) throw EndOfInput();
        break;  // a last line without its line end
      }
      if (byte == '\n') break;
      line += byte;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (terminal_in_) {
      set_column(1);  // the terminal has echoed the line and its Return itself
    } else {
      write_line(line);  // the typed line as a person would see it on the screen
      flush();
    }
    return line;
  }

  void flush() {
    std::size_t done = 0;
    while (done < output_.size()) {
      ssize_t n = ::write(STDOUT_FILENO, output_.data() + done, output_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // the screen is gone; nothing more can be shown
      }
      done += static_cast<std::size_t>(n);
    }
    output_.clear();
  }

 protected:
  void put_text(std::string_view text) override {
    output_ += text;
    if (output_.size() > 8192) flush();
  }
  void put_line_end() override { output_ += '\n'; }

 private:
  Key read_pipe_key() {
    char byte;
    if (!read_byte(byte)) throw EndOfInput();
    if (byte == '\r' || byte == '\n') return Key(1, kReturnKey);
    if (byte == '\0') {
      char scan;
      if (read_byte(scan)) return Key{'\0', scan};
    }
    return Key(1, byte);
  }

  Key read_terminal_key() {
    struct RawMode {
      RawMode() {
        struct termios raw = saved_mode;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;  // one byte, no timer
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);  // keys typed ahead must stay
        raw_mode_on = 1;
      }
      ~RawMode() { leave_raw_mode(); }
    } raw_mode;
    for (;;) {
      char byte;
      if (!read_byte(byte)) throw EndOfInput();
      if (byte == '\r' || byte == '\n') return Key(1, kReturnKey);
      if (byte != '\x1b' || !byte_follows()) return Key(1, byte);
      std::string sequence;
      while (byte_follows() && read_byte(byte)) {
        sequence += byte;
        bool final_byte = sequence.size() >= 2 && (sequence[0] == 'O' || (byte >= 0x40 && byte <= 0x7e));
        if (final_byte || sequence.size() > 6) break;
      }
      for (const auto& key : kKeySequences) {
        if (key.sequence == sequence) return extended_key(key.scan_code);
      }
      // A sequence the suite has no key for is dropped; wait for the next key.
    }
  }

  bool terminal_in_;
  bool terminal_out_;
  std::string output_;
};

}  // namespace

std::unique_ptr<Console> open_console() {
  bool terminal_in = isatty(STDIN_FILENO);
  bool terminal_out = isatty(STDOUT_FILENO);
  if (terminal_in && tcgetattr(STDIN_FILENO, &saved_mode) == 0) {
    have_saved_mode = 1;
  } else {
    terminal_in = false;
  }
  if (terminal_in || terminal_out) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signal_number, restore_from_signal);
  }
  auto console = std::make_unique<StreamConsole>(terminal_in, terminal_out);
  active_console = console.get();
  return console;
}

void restore_terminal() {
  if (active_console) active_console->flush();
  leave_raw_mode();
  if (colours_changed) {
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, kNormalColours, sizeof kNormalColours - 1);
    colours_changed = 0;
  }
}

}  // namespace krv
