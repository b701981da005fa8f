// shortest_digits.h -- a double as the fewest decimal digits that read back to it
//
// append_shortest(), shortest_text()   std::to_chars: 0.1 as "0.1", 1/3 as "0.3333333333333333",
//                                      1e-7 as "1e-07"
#pragma once

#include <string>

namespace krv {

void append_shortest(std::string& text, double value);
std::string shortest_text(double value);
/// An integer's digits, appended.
void append_integer(std::string& text, long long value);

}  // namespace krv
