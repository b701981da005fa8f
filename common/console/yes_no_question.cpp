// yes_no_question.cpp -- the yes/no question asked until it is answered
#include "yes_no_question.h"

namespace krv {

namespace {

// Puts a yes/no question and turns one key into true, false or nothing. The repeat loop takes
// nothing as a call to ask again, so each round writes the opening and the lines anew.
void write_opening(Console& console, Opening opening) {
  switch (opening) {
    case Opening::none:
      break;
    case Opening::empty_line:
      console.write_line();
      break;
    case Opening::cleared_screen:
      console.clear_screen();
      console.write_line();
      break;
  }
}

}  // namespace

std::optional<bool> ask_yes_no_once(Console& console, const YesNoQuestion& question) {
  write_opening(console, question.opening);
  for (const std::string& line : question.lines) console.write_line(line);
  console.write(question.question);
  const Key answer = read_answer(console);
  if (question.empty_line_after) console.write_line();
  if (answer == "Y") return true;
  if (answer == "N") return false;
  if (question.beep) console.beep();
  return std::nullopt;
}

bool ask_yes_no(Console& console, const YesNoQuestion& question) {
  // Capturing by reference is enough, as the asking is called only before this returns.
  return ask_until_answered([&] { return ask_yes_no_once(console, question); });
}

bool ask_until_answered(const std::function<std::optional<bool>()>& asking) {
  for (;;) {
    // Tests whether there is an answer, not its value: an optional holding false, from "N", ends
    // the loop too.
    if (const std::optional<bool> answer = asking()) return *answer;
  }
}

}  // namespace krv
