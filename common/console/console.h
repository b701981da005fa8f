// console.h -- the console and printer layer, and the dialogue routines every program shares
//
// TextOutput        column keeping, print positions and the 80-column wrap, for screen and printer
// Console           the screen and keyboard; backends: terminal, pipe, in-memory, silent
// Printer           the printer byte stream, appended to "printer.prn" piece by piece
// open_console()    the terminal or pipe backend, chosen from what stdin and stdout are
// leave_terminal_for_transfer(), restore_terminal(), prepare_report_line()
// upper_case()      the upper-casing rule of the command and answer readers
// read_command()    two-letter command reader;  read_answer()  one-key answer reader
// plain_question(), strict_question(), ask_integer(), ask_double(), ask_text()
// pause(), unconditional_pause(), printed_output_question(), initialise_printer()
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "key_input.h"

namespace krv {

class GraphicsScreen;

inline constexpr int kScreenColumns = 80;

/// Text written item by item onto 80-column lines: keeps the cursor column itself so that column
/// positioning and wrapping behave alike on every backend and on the printer.
class TextOutput {
 public:
  virtual ~TextOutput() = default;

  /// Text without a line end; a character that would stand in column 81 starts a new line.
  void write(std::string_view text);
  /// Text, then a line end. write_line() alone is an empty line, or ends the current one.
  void write_line(std::string_view text = {});
  /// Each text as a line of its own; an empty text is an empty line.
  void write_lines(std::initializer_list<std::string_view> lines);
  /// Blanks up to column n (counted from 1); a line end first when the cursor is beyond it.
  void move_to_column(int n);
  /// The column the next character goes to, from 1.
  int column() const { return column_; }

 protected:
  /// Text without line ends, already cut to the 80-column lines.
  virtual void put_text(std::string_view text) = 0;
  /// One line end, written the backend's own way (LF on screens and pipes, CR LF on the printer).
  virtual void put_line_end() = 0;
  /// For backends whose input echo ends a line (a typed line and its Return).
  void set_column(int column) { column_ = column; }

 private:
  int column_ = 1;
};

/// The size of the window the text screen is shown in, in character cells.
struct WindowSize {
  int columns = 0;
  int rows = 0;
};

class Console : public TextOutput {
 public:
  /// Clears the screen and homes the cursor.
  virtual void clear_screen() = 0;
  /// The short beep.
  virtual void beep() = 0;
  /// Colours of the start-up screen (foreground 14 on background 4); the border colour, text-mode
  /// selection and the function-key line have no counterpart here.
  virtual void set_colours(int foreground, int background) { (void)foreground, (void)background; }
  /// True when nothing written is ever shown, so that a caller may skip building its text.
  virtual bool discards_output() const { return false; }

  /// Shows a finished plot or diagram, before the program waits for a key: the screen is written
  /// as the PNG picture `png_name` (replaced whole), and on a terminal drawn in braille on the
  /// alternate screen, as large as the window allows, with a line naming the picture under it.
  virtual void show_graphics(const GraphicsScreen& screen, const std::string& png_name) = 0;
  /// Back to the text screen after show_graphics(); nothing when the text screen is shown.
  virtual void show_text_screen() {}
  /// The window's size where the screen is shown in one (a terminal); nothing otherwise.
  virtual std::optional<WindowSize> window_size() const { return std::nullopt; }

  /// Waits for one key, without echo. Ends the program (EndOfInput) when input has ended.
  virtual Key read_key() = 0;
  /// Reads one edited line up to Return, without the line end; the typed line and its line end
  /// appear on the screen and the cursor is back in column 1.
  virtual std::string read_line() = 0;
};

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
  /// Keeps the bitmap and the picture's name, for the tests to check; writes no file.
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

/// The terminal backend when stdin and stdout are terminals, otherwise the pipe backend
/// (input bytes from stdin; on stdout no escape codes, a form feed for clear screen). A terminal
/// that cannot position the cursor (TERM unset, empty or "dumb") gets the pipe backend's output;
/// a locale that is not UTF-8 gets plots drawn in ASCII instead of braille.
std::unique_ptr<Console> open_console();

/// Before a transfer: the screen text written so far is sent out and the terminal is back in the
/// mode it was found in; the colours stay, for the next program of the suite.
void leave_terminal_for_transfer();
/// When the suite ends: the terminal as it was found, mode and colours (the colours may have been
/// set by an earlier program). Safe to call at any time, repeatedly.
void restore_terminal();
/// The errno of the first write to standard output that failed, 0 while none has: a program whose
/// screen text did not get through has not succeeded, even when the failure came with its last
/// text.
int standard_output_error();
/// Before a line on standard error: the screen text written so far is sent out and, on a terminal
/// screen, a line begun is ended, so that the line on standard error follows the screen text on a
/// line of its own.
void prepare_report_line();

/// The printer: a byte stream appended to a file (by default "printer.prn" in the current folder),
/// opened for each piece of output so that it can be printed or viewed at any time. Lines end
/// with CR LF. A failing open or write is a printer fault (Failure).
class Printer : public TextOutput {
 public:
  explicit Printer(std::filesystem::path path = "printer.prn");
  /// Bytes as they stand, no line end and no column change (control sequences, form feed).
  void send_bytes(std::string_view bytes);
  /// The form-feed byte 12.
  void form_feed();
  const std::filesystem::path& path() const { return path_; }

 protected:
  void put_text(std::string_view text) override { append(text); }
  void put_line_end() override { append("\r\n"); }

 private:
  void append(std::string_view bytes);
  std::filesystem::path path_;
};

// ---- dialogue routines ---------------------------------------------------------------------

/// A key whose first character is above "Z" becomes the character 32 lower ("a" -> "A",
/// "{" -> "[", "_" -> "?"); an extended key and everything up to "Z" pass unchanged.
Key upper_case(const Key& key);

/// Two keys, each upper-cased; the first echoed alone, the second with a line end. Return is
/// passed over as the first key. The readers echo Return as the line end alone and an extended
/// key as a blank and its scan character.
std::string read_command(Console& console);
/// One key, upper-cased, echoed with a line end.
Key read_answer(Console& console);

/// Writes the question (no line end) and reads an answer: "Y" is yes, any other key no.
bool plain_question(Console& console, std::string_view question);
/// Writes the question and reads an answer until it is "Y" or "N", beeping at any other key.
bool strict_question(Console& console, std::string_view question);

/// Line questions: the prompt, then one field; input that does not fit gives "?Redo from start"
/// and the prompt again. An empty numeric answer is 0.
std::int16_t ask_integer(Console& console, std::string_view prompt);
double ask_double(Console& console, std::string_view prompt);
/// For a single-precision target: the field read straight into float; a number beyond its range
/// gives "?Redo from start" like any other answer the target cannot take.
float ask_single(Console& console, std::string_view prompt);
std::string ask_text(Console& console, std::string_view prompt);

/// The pause governed by the pause flag: nothing when the flag is 1; otherwise an empty line and
/// "Hit <Return> to continue." as a line question into the throw-away text (one text field, as
/// ask_text()), which is returned.
std::string pause(Console& console, std::int16_t pause_flag);
/// A pause that waits whatever the pause flag: an empty line, then the prompt as a line question.
inline constexpr std::string_view kPausePrompt = "Hit <Return> to continue.";
std::string unconditional_pause(Console& console, std::string_view prompt = kPausePrompt);
/// The pause governed by the pause flag, for a caller that inspects the throw-away text: an empty
/// line, "Hit <Return> to continue.", then the typed line exactly as typed, blanks and commas
/// included (the line listing stops at an answer that begins with "q" or "Q", and " Q" begins
/// with a blank). Nothing, and no wait, when the flag is 1.
std::optional<std::string> pause_keeping_line(Console& console, std::int16_t pause_flag);

/// An empty line, the question, one key with the answer reader; "Y" gives 1, "N" 0, any other key
/// beeps and repeats everything. With `empty_line_after` one more empty line follows the answer.
std::int16_t printed_output_question(Console& console, std::string_view question, bool empty_line_after);

/// The command IP: paper positioning text, the unconditional pause, the Epson FX-80 control
/// sequences to the printer, then "Epson FX-80 now initialized." and the pause.
void initialise_printer(Console& console, Printer& printer, std::int16_t pause_flag);

}  // namespace krv
