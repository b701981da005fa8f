// line_pause.h -- the pause whose throw-away text is kept as typed
//
// line_pause()  "Hit <Return> to continue." read as one whole line, governed by the pause flag
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console.h"

namespace krv {

/// The pause governed by the pause flag, for a caller that inspects the throw-away text: an empty
/// line, "Hit <Return> to continue.", then the typed line exactly as typed, blanks and commas
/// included (the line listing stops at an answer that begins with "q" or "Q", and " Q" begins
/// with a blank). Nothing, and no wait, when the flag is 1.
std::optional<std::string> line_pause(Console& console, std::int16_t pause_flag);

}  // namespace krv
