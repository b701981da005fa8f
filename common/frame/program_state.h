// program_state.h -- what every working program holds besides its own data: the console, the
// printer, the transfer, the three hand-over values, the printed-output flag and the pause
//
// ProgramState   the shared part of a working program's state; each program's state derives from it
// EchoedText     the screen and, while the printed-output flag is 1, the printer as well
//
// The vocabulary (pause flag, auto-read flag, data set, printed-output flag) is in glossary.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "printer.h"
#include "handover.h"
#include "transfer.h"

namespace krv {

struct ProgramState {
  /// `program` is the program's lower-case name ("krv4"): the error trap's line on standard error
  /// names it.
  ProgramState(std::string_view program, Console& console_, Transfer transfer_, Handover values)
      : program_name(program),
        console(console_),
        transfer(std::move(transfer_)),
        pause_flag(values.pause_flag),
        auto_read_flag(values.auto_read_flag),
        data_set_name(std::move(values.data_set_name)) {}

  std::string_view program_name;
  Console& console;
  Printer printer;
  Transfer transfer;

  std::int16_t pause_flag = 0;      // 1 = pauses suppressed
  std::int16_t auto_read_flag = 0;  // 1 = the data set is loaded at start-up
  std::string data_set_name;
  std::int16_t printed_output = 0;  // 1 = display routines echo their lines to the printer
  std::string command;              // the last command text (a command may leave a one-key answer in it)
  /// The throw-away text typed at the last pause that waited (the line listing inspects it).
  std::string pause_answer;
  /// KRV2's pauses end with one more empty line when they wait.
  bool empty_line_after_pause = false;

  /// The pause governed by the pause flag.
  void pause();
  /// The three hand-over values as they stand now.
  Handover handover() const { return Handover{pause_flag, auto_read_flag, data_set_name}; }
  /// Writes the hand-over file with the current values, then starts `program`.
  void handover_to(std::string_view program);
};

/// The screen and, while the printed-output flag is 1, the printer as well: for the display lines
/// whose printed copy is the same as the screen's. The printer keeps its own column.
class EchoedText {
 public:
  explicit EchoedText(ProgramState& state) : state_(state) {}
  void write(std::string_view text) {
    state_.console.write(text);
    if (printing()) state_.printer.write(text);
  }
  void write_line(std::string_view text = {}) {
    state_.console.write_line(text);
    if (printing()) state_.printer.write_line(text);
  }
  void move_to_column(int n) {
    state_.console.move_to_column(n);
    if (printing()) state_.printer.move_to_column(n);
  }
  /// Text for the printer alone (the printed copy has headings of its own).
  void print_line(std::string_view text = {}) {
    if (printing()) state_.printer.write_line(text);
  }
  bool printing() const { return state_.printed_output == 1; }

 private:
  ProgramState& state_;
};

}  // namespace krv
