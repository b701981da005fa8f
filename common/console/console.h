// console.h -- the screen and keyboard every program talks through
//
// Console           the interface; backends: terminal and pipe (open_console()), in memory
//                   (memory_console.h)
// open_console()    the terminal or pipe backend, chosen from what stdin and stdout are
// leave_terminal_for_transfer(), restore_terminal(), prepare_report_line()
//
// The printer is in printer.h, the dialogue routines that read commands, answers and lines are in
// dialogue.h.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "key_input.h"
#include "text_output.h"

namespace krv {

class GraphicsScreen;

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

  /// Shows a finished plot or diagram, before the program waits for a key: on a terminal drawn in
  /// braille on the alternate screen, as large as the window allows, with a line naming the
  /// picture `png_name` under it. The program has written the picture itself (show_picture(),
  /// picture.h); the console only shows the screen.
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

}  // namespace krv
