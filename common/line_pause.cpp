// line_pause.cpp -- the pause whose throw-away text is kept as typed
#include "line_pause.h"

namespace krv {

std::optional<std::string> line_pause(Console& console, std::int16_t pause_flag) {
  if (pause_flag == 1) return std::nullopt;
  console.write_line();
  console.write("Hit <Return> to continue.");
  return console.read_line();
}

}  // namespace krv
