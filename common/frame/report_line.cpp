// report_line.cpp -- the one line a program writes on standard error
#include "report_line.h"

namespace krv {

namespace {

/// One character of a reason as it is shown.
std::string visible(char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  const auto code = static_cast<unsigned char>(c);
  if (code >= 0x20 && code != 0x7f) return std::string(1, c);
  static constexpr char kHexDigits[] = "0123456789abcdef";
  return std::string{'\\', 'x', kHexDigits[code >> 4], kHexDigits[code & 0xf]};
}

}  // namespace

std::string report_line(std::string_view program, std::string_view reason) {
  static constexpr std::string_view kCut = "...";
  std::string shown;
  for (char c : reason) shown += visible(c);
  if (shown.size() > kReasonLength) {
    // Cut at the last character that leaves room for the mark; an escape is never split.
    std::string cut;
    for (char c : reason) {
      const std::string piece = visible(c);
      if (cut.size() + piece.size() > kReasonLength - kCut.size()) break;
      cut += piece;
    }
    shown = cut + std::string(kCut);
  }
  return std::string(program) + ": " + shown;
}

}  // namespace krv
