// program_state.cpp -- the pause and the hand-over of a working program
#include "program_state.h"

#include "dialogue.h"

namespace krv {

void ProgramState::pause() {
  if (pause_flag == 1) return;
  pause_answer = krv::pause(console, pause_flag);
  if (empty_line_after_pause) console.write_line();
}

void ProgramState::handover_to(std::string_view program) {
  write_handover(handover());
  transfer(program);
}

}  // namespace krv
