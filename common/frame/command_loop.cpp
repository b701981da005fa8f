// command_loop.cpp -- the error trap, the start-up screen and the command readers of the loops
#include "command_loop.h"

#include "dialogue.h"
#include "program.h"

namespace krv {

void run_error_trap(ProgramState& state, const ErrorTrap& trap, const Failure& failure) {
  Console& console = state.console;
  if (trap.opening == TrapOpening::cleared_screen) {
    console.clear_screen();
    console.write_line();
  } else {
    console.write_line();
    console.beep();
  }
  for (std::string_view line : trap.lines) console.write_line(line);
  report_reason(state.program_name, failure.what());
  state.pause();
}

void start_up_screen(Console& console) {
  console.show_text_screen();  // after a plot, the text screen again
  console.set_colours(14, 4);
  console.clear_screen();
}

std::string read_loop_command(Console& console, CommandReader reader) {
  return reader == CommandReader::one_key ? read_answer(console) : read_command(console);
}

void run_straight_through(ProgramState& state, const ErrorTrap& trap, const std::function<void()>& work,
                          std::string_view next) {
  try {
    work();
    state.handover_to(next);
  } catch (const Failure& failure) {
    run_error_trap(state, trap, failure);
    state.transfer("krv1");
  }
}

}  // namespace krv
