// report_line.h -- the one line a program writes on standard error
//
// report_line()  "<program>: <reason>", the reason made fit for one line of a screen
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace krv {

/// The longest reason a report line shows, "..." included.
inline constexpr std::size_t kReasonLength = 200;

/// "<program>: <reason>". Control characters of the reason are shown as escapes ("\n", "\r",
/// "\t", otherwise "\x" and two hexadecimal digits), so that a reason quoting what was read stays
/// one line; a reason longer than kReasonLength is cut there and ends in "...".
std::string report_line(std::string_view program, std::string_view reason);

}  // namespace krv
