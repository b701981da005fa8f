// shortest_digits.cpp -- the fewest digits that read back to the value
#include "shortest_digits.h"

#include <charconv>

namespace krv {

void append_shortest(std::string& text, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

std::string shortest_text(double value) {
  std::string text;
  append_shortest(text, value);
  return text;
}

void append_integer(std::string& text, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

}  // namespace krv
