// data_set_question.cpp -- the question for a data-set name
#include "data_set_question.h"

#include "console.h"
#include "dialogue.h"
#include "failure.h"
#include "file_names.h"

namespace krv {

// ask_text() stands outside the try, so only a refusal by check_data_set_name() repeats the
// question; anything ask_text() throws ends the loop and reaches the caller.
std::string ask_data_set_name(Console& console, std::string_view prompt) {
  for (;;) {
    std::string name = ask_text(console, prompt);
    try {
      check_data_set_name(name);
      return name;
    } catch (const Failure& refused) {
      console.write_line(refused.what());
    }
  }
}

}  // namespace krv
