// single_question.cpp -- the line question for a single-precision target
#include "single_question.h"

#include <cmath>
#include <limits>

namespace krv {

float ask_single(Console& console, std::string_view prompt) {
  for (;;) {
    const double value = ask_double(console, prompt);
    if (std::fabs(value) <= std::numeric_limits<float>::max()) return static_cast<float>(value);
    console.write_line("?Redo from start");
  }
}

}  // namespace krv
