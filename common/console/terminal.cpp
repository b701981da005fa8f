// terminal.cpp -- the terminal and pipe backends of the console
//
// Escape sequences sent, only when standard output is a terminal:
//   ESC [ 2 J  ESC [ H      clear the screen, cursor home
//   ESC [ <n> ; <n> m       colours of the start-up screen (foreground, background)
//   ESC [ 0 m               normal colours again, when the suite ends
//   ESC [ ? 1049 h / l      the alternate screen a plot is shown on, yellow on black, and back
// Without a terminal on standard output, or on one that cannot position the cursor (TERM unset,
// empty or "dumb"): a form feed for clear screen, BEL for the beep, no codes.
//
// Window changes: a plot shown is drawn again at the new size when the window is resized; after a
// stop (Ctrl-Z) and `fg` the screen is drawn again, the plot or the text screen since it was last
// cleared. Both are done while a key or a line is awaited; the signal handlers only mark them.
//
// Keys and lines: with a terminal on standard input, input is read in raw mode without echo, raw
// mode held only while a key or a line is awaited; the extended keys arrive as escape sequences
// and are turned into the two-character keys (code 0, then the PC scan code). A line is edited by
// our own line editor, which echoes it. Stopped by Ctrl-Z, the program leaves the terminal in the
// mode it found, and takes up raw mode again when it continues. Without a terminal, a key is the
// next byte of standard input and a line runs to the next LF; both are read one byte at a time, so
// that nothing beyond them is consumed before a hand-over passes standard input on to the next
// program.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "braille.h"
#include "console.h"
#include "graphics_screen.h"
#include "screen_font.h"
#include "failure.h"
#include "key_input.h"

namespace krv {

namespace {

// The terminal as it was found and in raw mode; used from the signal handlers too, so plain globals.
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t have_saved_mode = 0;
volatile sig_atomic_t raw_mode_on = 0;  // a key or a line is awaited
volatile sig_atomic_t terminal_output = 0;
volatile sig_atomic_t colours_to_reset = 0;
volatile sig_atomic_t alternate_screen_on = 0;  // a plot is shown in braille
volatile sig_atomic_t window_changed = 0;  // SIGWINCH since the last redraw
volatile sig_atomic_t continued = 0;       // continued after a stop since the last redraw

constexpr char kEnterAlternateScreen[] = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr char kLeaveAlternateScreen[] = "\x1b[?1049l";

void leave_alternate_screen() {
  if (!alternate_screen_on) return;
  [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, kLeaveAlternateScreen, sizeof kLeaveAlternateScreen - 1);
  alternate_screen_on = 0;
}

constexpr char kNormalColours[] = "\x1b[0m";

void write_normal_colours() {
  [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, kNormalColours, sizeof kNormalColours - 1);
}

/// Enters or leaves raw mode with Ctrl-Z and the continue signal held back meanwhile, so that
/// their handlers always see the mode and the flag agree.
void set_raw_mode(bool on) {
  sigset_t job_signals, previous;
  sigemptyset(&job_signals);
  sigaddset(&job_signals, SIGTSTP);
  sigaddset(&job_signals, SIGCONT);
  sigprocmask(SIG_BLOCK, &job_signals, &previous);
  if (on != static_cast<bool>(raw_mode_on)) {
    // TCSANOW: keys typed ahead must stay.
    tcsetattr(STDIN_FILENO, TCSANOW, on ? &raw_mode : &saved_mode);
    raw_mode_on = on ? 1 : 0;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

struct RawMode {
  RawMode() { set_raw_mode(true); }
  ~RawMode() { set_raw_mode(false); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
};

void restore_from_signal(int signal_number) {
  // Only async-signal-safe work: the saved mode, the text screen, normal colours, then the
  // default action.
  if (have_saved_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  leave_alternate_screen();
  if (terminal_output) write_normal_colours();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void window_changed_from_signal(int) { window_changed = 1; }

void take_up_raw_mode() {
  if (raw_mode_on) tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
}

void stop_from_signal(int) {
  // Ctrl-Z: the shell gets the terminal in the mode we found it in. Raw mode stays marked as
  // wanted, for the way back.
  // A plot leaves the alternate screen and the shell gets its own colours; both come back with
  // the redraw after `fg`.
  const int saved_errno = errno;
  if (raw_mode_on) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  leave_alternate_screen();
  if (terminal_output) write_normal_colours();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the stop happens here
  // Continued, or never stopped (the system does not stop a process group that no shell could
  // continue): raw mode again either way.
  signal(SIGTSTP, stop_from_signal);
  take_up_raw_mode();
  continued = 1;
  errno = saved_errno;
}

void continue_from_signal(int) {
  // Back from any stop, ours or one we could not see coming (SIGSTOP), after which the shell
  // may have set its own mode: raw mode again if a key or a line is still awaited.
  const int saved_errno = errno;
  take_up_raw_mode();
  continued = 1;
  errno = saved_errno;
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

bool ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

/// Standard input, one byte at a time. On a terminal the wait for a byte is also a wait for a
/// window change or a continue, after which `redraw` is called.
class StandardInput : public ByteSource {
 public:
  std::function<void()> redraw;

  bool next(char& byte) override {
    if (redraw) wait_for_input();
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n == 1) return true;
      if (n == 0) return false;
      if (errno != EINTR) throw ConsoleLost(file_failure("standard input", errno).what());
    }
  }
  bool follows() override {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 50) == 1;
  }

 private:
  /// Until a byte is waiting. The signals that mark a redraw are held back between the look at
  /// the marks and the wait, and let in only during the wait, so that none is missed.
  void wait_for_input() {
    sigset_t redraw_signals, previous;
    sigemptyset(&redraw_signals);
    for (int signal_number : {SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&redraw_signals, signal_number);
    sigprocmask(SIG_BLOCK, &redraw_signals, &previous);
    for (;;) {
      if (window_changed || continued) redraw();
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = ppoll(&input, 1, nullptr, &previous);
      if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // a byte, its end, or a fault read() reports
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }
};

/// True when the terminal named by TERM can position the cursor, which clearing the screen and
/// the alternate screen of a plot need.
bool cursor_can_move() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

/// True when the locale's characters are UTF-8 (the first of LC_ALL, LC_CTYPE and LANG that is
/// set decides, as it does for the C library); otherwise plots are drawn in ASCII.
bool locale_is_utf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name(value);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;
}

int ansi_colour(int pc_colour) {
  // The 16-colour text palette in PC order (blue is 1, red 4) against the ANSI order (red 1, blue 4).
  static constexpr int kAnsiOrder[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOrder[pc_colour & 7];
}

/// The errno of the first write to standard output that failed (standard_output_error()).
int output_error = 0;

class StreamConsole;
StreamConsole* active_console = nullptr;  // the one console of this process, for restore_terminal()

class StreamConsole : public Console {
 public:
  /// `screen_codes`: escape codes may be sent (a terminal on standard output that can position
  /// the cursor); `braille`: plots in braille, else in ASCII.
  StreamConsole(bool terminal_in, bool terminal_out, bool screen_codes, bool braille)
      : terminal_in_(terminal_in), terminal_out_(terminal_out), screen_codes_(screen_codes), braille_(braille) {
    if (terminal_in_ && screen_codes_) input_.redraw = [this] { redraw(); };
  }
  ~StreamConsole() override {
    send_output();
    if (active_console == this) active_console = nullptr;
  }

  void clear_screen() override {
    output_ += screen_codes_ ? "\x1b[2J\x1b[H" : "\f";
    screen_text_.clear();
    set_column(1);
  }
  void beep() override { output_ += '\a'; }
  void set_colours(int foreground, int background) override {
    if (!screen_codes_) return;
    text_colours_ = colour_code(foreground, background);
    output_ += text_colours_;
    colours_to_reset = 1;
  }

  void show_graphics(const GraphicsScreen& screen, const std::string& png_name) override {
    if (!screen_codes_) return;  // a transcript stays as the text screen shows it
    plot_ = std::make_unique<GraphicsScreen>(screen);
    picture_name_ = png_name;
    draw_plot();
  }

  void show_text_screen() override {
    flush();
    if (!plot_) return;
    plot_.reset();
    leave_alternate_screen();
    output_ += text_colours_;  // the text screen's colours, whatever the terminal restored
  }

  std::optional<WindowSize> window_size() const override {
    if (!terminal_out_) return std::nullopt;
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) return std::nullopt;
    return WindowSize{window.ws_col, window.ws_row};
  }

  Key read_key() override {
    flush();
    if (!terminal_in_) return read_stream_key(input_);
    RawMode raw;
    return read_terminal_key(input_);
  }

  std::string read_line() override {
    flush();
    if (terminal_in_) return edit_line();
    std::string line = screen_text(read_stream_line(input_));
    write_line(line);  // the typed line as a person would see it on the screen
    flush();
    return line;
  }

  /// The screen text written so far and, when standard error shares the terminal screen, a line
  /// end when a line is begun.
  void end_text_for_report() {
    if (terminal_out_ && column() != 1 && isatty(STDERR_FILENO)) write_line();
    send_output();
  }

  /// The screen text out; a write that fails ends the program (ConsoleLost).
  void flush() {
    if (!send_output()) {
      throw ConsoleLost(file_failure("standard output", output_error).what());
    }
  }

  /// The screen text out, where no exception may leave (the end of the program, a transfer, a
  /// report); false when a write failed, now or before: the screen is gone then, and what is
  /// written later is dropped.
  bool send_output() {
    std::size_t done = 0;
    while (output_error == 0 && done < output_.size()) {
      ssize_t n = ::write(STDOUT_FILENO, output_.data() + done, output_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        output_error = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    output_.clear();
    return output_error == 0;
  }

 protected:
  void put_text(std::string_view text) override {
    output_ += text;
    keep_screen_text(text);
    if (output_.size() > 8192) flush();
  }
  void put_line_end() override {
    output_ += '\n';
    keep_screen_text("\n");
  }

 private:
  /// The SGR code of a foreground on a background of the 16-colour palette.
  static std::string colour_code(int foreground, int background) {
    return "\x1b[" + std::to_string((foreground >= 8 ? 90 : 30) + ansi_colour(foreground)) + ";" +
           std::to_string((background >= 8 ? 100 : 40) + ansi_colour(background)) + "m";
  }

  /// The text written since the screen was last cleared, for the redraw after a stop: as many of
  /// its last lines as a screen shows are enough.
  void keep_screen_text(std::string_view text) {
    if (!screen_codes_) return;
    screen_text_ += text;
    if (screen_text_.size() < kKeptScreenText) return;
    std::size_t start = screen_text_.size();
    for (int lines = 0; lines < 25 && start > 0; ++lines) start = screen_text_.rfind('\n', start - 1);
    screen_text_.erase(0, start == std::string::npos ? 0 : start + 1);
  }

  /// The plot on the alternate screen, yellow on black as the graphics screen is, as large as the
  /// window allows, with the line naming its picture under it. Braille and picture lines are
  /// written as they stand: the column keeping of the text screen must not count them.
  void draw_plot() {
    flush();
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row < 2) {
      window.ws_col = kScreenColumns;
      window.ws_row = 25;
    }
    if (!alternate_screen_on) output_ += kEnterAlternateScreen;
    alternate_screen_on = 1;
    output_ += colour_code(14, 0);
    output_ += "\x1b[H\x1b[2J";  // cleared in the plot's background colour
    const int columns = window.ws_col, rows = window.ws_row - 1;
    for (const std::string& line : braille_ ? braille_lines(*plot_, columns, rows) : ascii_lines(*plot_, columns, rows)) {
      output_ += line;
      output_ += "\r\n";
    }
    output_ += "Picture: " + picture_name_;
    flush();
  }

  /// After a window change or a continue, while a key or a line is awaited: the plot shown at the
  /// window's size, or the text screen again in its colours after a continue.
  void redraw() {
    const bool after_stop = continued;
    const bool resized = window_changed;
    continued = 0;
    window_changed = 0;
    if (plot_) {
      if (after_stop || resized) draw_plot();
      return;
    }
    if (!after_stop) return;
    output_ += text_colours_;
    output_ += "\x1b[2J\x1b[H";
    output_ += screen_text_;
    flush();
  }

  static constexpr std::size_t kKeptScreenText = 16384;

  /// A line typed at the terminal, edited and echoed by the line editor within the screen line
  /// after the prompt (the last column stays free, so that no line wraps while it is edited).
  /// When standard output is no terminal, it gets the finished line instead of the editing.
  std::string edit_line() {
    RawMode raw;
    LineEditor editor(column() < kScreenColumns ? static_cast<std::size_t>(kScreenColumns - column()) : 1);
    for (;;) {
      Key key;
      try {
        key = read_terminal_key(input_);
      } catch (const EndOfInput&) {
        if (editor.line().empty()) throw;
        key = Key(1, kReturnKey);  // a last line without its Return
      }
      const bool done = editor.take(key);
      std::string echo = editor.take_echo();
      if (terminal_out_) {
        put_text(echo);
        flush();
      }
      if (done) break;
    }
    if (terminal_out_) {
      set_column(1);
    } else {
      write_line(editor.line());
      flush();
    }
    return editor.line();
  }

  bool terminal_in_;
  bool terminal_out_;
  bool screen_codes_;
  bool braille_;
  StandardInput input_;
  std::string output_;
  std::string text_colours_;  // the SGR code of the text screen's colours, once set
  std::string screen_text_;   // since the last clear screen
  std::unique_ptr<GraphicsScreen> plot_;  // the plot shown, until the text screen is back
  std::string picture_name_;
};

}  // namespace

std::unique_ptr<Console> open_console() {
  // A program started in the process of the one before finds the marks as an exec would: none.
  have_saved_mode = 0;
  window_changed = 0;
  continued = 0;
  bool terminal_in = isatty(STDIN_FILENO);
  bool terminal_out = isatty(STDOUT_FILENO);
  if (terminal_in && tcgetattr(STDIN_FILENO, &saved_mode) == 0) {
    have_saved_mode = 1;
    raw_mode = saved_mode;
    raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw_mode.c_cc[VMIN] = 1;  // one byte, no timer
    raw_mode.c_cc[VTIME] = 0;
  } else {
    terminal_in = false;
  }
  const bool screen_codes = terminal_out && cursor_can_move();
  terminal_output = screen_codes ? 1 : 0;
  // On a terminal screen the colours may have been set by an earlier program of the suite.
  colours_to_reset = terminal_output;
  if (terminal_in || terminal_out) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(signal_number, restore_from_signal);
  }
  // Where job control is off, Ctrl-Z stays ignored.
  if (terminal_in && !ignored(SIGTSTP)) {
    install(SIGTSTP, stop_from_signal);
    install(SIGCONT, continue_from_signal);
  }
  if (screen_codes) install(SIGWINCH, window_changed_from_signal);
  auto console = std::make_unique<StreamConsole>(terminal_in, terminal_out, screen_codes, locale_is_utf8());
  active_console = console.get();
  return console;
}

void prepare_report_line() {
  if (active_console) active_console->end_text_for_report();
}

int standard_output_error() { return output_error; }

void leave_terminal_for_transfer() {
  if (active_console) active_console->send_output();
  leave_alternate_screen();
  set_raw_mode(false);
}

void restore_terminal() {
  leave_terminal_for_transfer();
  if (colours_to_reset) {
    write_normal_colours();
    colours_to_reset = 0;
  }
}

}  // namespace krv
