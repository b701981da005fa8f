// single_question.h -- a line question whose answer goes into a single-precision target
//
// ask_single()  the prompt, one numeric field, stored in single precision
#pragma once

#include <string_view>

#include "console.h"

namespace krv {

/// A numeric line question as ask_double() asks it, for a single-precision target: an empty
/// answer is 0, and a number beyond the range of float gives "?Redo from start" and the prompt
/// again, like any other answer the target cannot take.
float ask_single(Console& console, std::string_view prompt);

}  // namespace krv
