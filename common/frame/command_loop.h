// command_loop.h -- the command loop and the error trap of the working programs
//
// Command<Program>      one entry of a command table: the command text and the routine it runs
// CommandLoop<Program>  a program's prompt, reader, table, trap and where the trap resumes
// run_command_loop()    prompt, read, compare in table order, run; the trap around every command
// run_command()         one pass of a command table
// run_trapped()         a step outside the loop with the program's trap around it
// ErrorTrap             a program's fixed trap text
// run_error_trap()      the trap's screen text, the reason on standard error, the pause
// run_straight_through() a program without commands: its work, then the next program; the trap
//                       hands over to KRV1 without writing the hand-over file
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console.h"
#include "failure.h"
#include "program_state.h"

namespace krv {

/// How a trap's text begins: the usual empty line and beep, or (KRV6) a cleared screen and an
/// empty line without a beep.
enum class TrapOpening { empty_line_and_beep, cleared_screen };

/// A program's fixed trap text. The trap reports no reason on the screen; the reason goes to
/// standard error as one line. Files a failing command had open need no closing here: the
/// readers and writers of the data files close them as the failure unwinds, and a writer's
/// temporary file goes with it, so that the old file stays whole.
struct ErrorTrap {
  std::span<const std::string_view> lines;
  TrapOpening opening = TrapOpening::empty_line_and_beep;
};

/// The screen text of the trap, the reason on standard error, then the pause.
void run_error_trap(ProgramState& state, const ErrorTrap& trap, const Failure& failure);

/// How a program reads its commands: the two-letter command reader, or one key with the answer
/// reader (KRV4).
enum class CommandReader { two_letter, one_key };

/// How each cycle of the loop begins: a cleared screen, or (KRV5, KRV6) the start-up screen again,
/// which also brings the text screen back after a plot.
enum class CycleOpening { cleared_screen, start_up_screen };

template <typename Program>
struct Command {
  std::string_view text;
  void (*run)(Program&);
  bool ends_program = false;  // QT, Q: the loop returns once it has run
};

template <typename Program>
struct CommandLoop {
  std::string_view prompt;
  CommandReader reader = CommandReader::two_letter;
  CycleOpening opening = CycleOpening::cleared_screen;
  std::span<const Command<Program>> commands;
  ErrorTrap trap;
  /// Where the loop goes on after the trap, before its next cycle: nothing (the top of the
  /// loop), or KRV4's banner.
  void (*after_trap)(Program&) = nullptr;
};

/// The start-up screen of the working programs: colours 14 on 4, then a cleared screen.
void start_up_screen(Console& console);

/// Reads one command with the loop's reader.
std::string read_loop_command(Console& console, CommandReader reader);

/// Tests the command text against the table in its order and runs the first match. A command may
/// leave a one-key answer in the command text, which never equals a command of the table, so at
/// most one command runs per pass. Returns false when the command ends the program.
template <typename Program>
bool run_command(Program& program, std::span<const Command<Program>> commands, const std::string& text) {
  for (const Command<Program>& entry : commands) {
    if (text != entry.text) continue;
    entry.run(program);
    return !entry.ends_program;
  }
  return true;  // text that matches no command does nothing
}

/// The trap's resumption point, itself guarded by the trap: a failure there ends in the trap
/// again and then goes to the command loop.
template <typename Program>
void run_after_trap(Program& program, const CommandLoop<Program>& loop) {
  try {
    loop.after_trap(program);
  } catch (const Failure& failure) {
    run_error_trap(program, loop.trap, failure);
  }
}

/// A step outside the command loop (a start-up's automatic load) with the program's trap around
/// it, as the loop runs a command: a Failure runs the trap, then the loop's resumption point.
template <typename Program, typename Step>
void run_trapped(Program& program, const CommandLoop<Program>& loop, Step step) {
  try {
    step();
  } catch (const Failure& failure) {
    run_error_trap(program, loop.trap, failure);
    if (loop.after_trap) run_after_trap(program, loop);
  }
}

/// The command loop until a command ends the program; a hand-over does not return. Every Failure
/// inside a cycle runs the program's trap, and the loop goes on.
template <typename Program>
void run_command_loop(Program& program, const CommandLoop<Program>& loop) {
  Console& console = program.console;
  for (;;) {
    try {
      if (loop.opening == CycleOpening::start_up_screen) {
        start_up_screen(console);
      } else {
        console.clear_screen();
      }
      console.write_line();
      console.write(loop.prompt);
      program.command = read_loop_command(console, loop.reader);
      if (!run_command(program, loop.commands, program.command)) return;
    } catch (const Failure& failure) {
      run_error_trap(program, loop.trap, failure);
      if (loop.after_trap) run_after_trap(program, loop);
    }
  }
}

// A program with a command loop names it as its static member `command_loop`; the calls below take
// it from there, so that no program repeats them.

/// One pass of the program's own command table.
template <typename Program>
bool run_command(Program& program, const std::string& text) {
  return run_command(program, Program::command_loop.commands, text);
}

/// The program's own command loop.
template <typename Program>
void run_command_loop(Program& program) {
  run_command_loop(program, Program::command_loop);
}

/// A step outside the program's own command loop with its trap around it.
template <typename Program, typename Step>
void run_trapped(Program& program, Step step) {
  run_trapped(program, Program::command_loop, step);
}

/// KRV2 and KRV3: `work`, then the hand-over file written unchanged and `next` started. Any
/// Failure runs the trap and hands over to "krv1" without writing the hand-over file: it still
/// holds what the previous program wrote.
void run_straight_through(ProgramState& state, const ErrorTrap& trap, const std::function<void()>& work,
                          std::string_view next);

}  // namespace krv
