// The line questions on any typed input.
//
// Input: byte 0 gives the number n of question bytes (n = byte 0 mod 8), the next n bytes the
// questions, the rest is what is typed. A question byte b asks ask_integer, ask_double or
// ask_text (b mod 3) with one of three prompts ((b >> 2) mod 3: none, a short one, one that
// fills the line). The questions are asked in turn, over and over, until input ends.
//
// Each question must return a value or, when input has ended, raise EndOfInput; nothing else.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "memory_console.h"
#include "screen_font.h"
#include "failure.h"
#include "fuzz_support.h"

namespace krv::fuzz {
namespace {

constexpr std::array<std::string_view, 3> kPrompts = {
    "", "Number of spins? ", "A prompt that fills the screen line up to the last column or so, and beyond? "};

/// Asks one question; false once input has ended.
bool ask(MemoryConsole& console, std::uint8_t question, std::string_view typed) {
  const std::string_view prompt = kPrompts[(question >> 2) % kPrompts.size()];
  const std::size_t pending = console.pending_input().size();
  try {
    switch (question % 3) {
      case 0:
        ask_integer(console, prompt);  // the 16-bit range is its type
        break;
      case 1:
        expect(std::isfinite(ask_double(console, prompt)), "ask_double gives a finite value");
        break;
      default: {
        const std::string text = ask_text(console, prompt);
        expect(text.find('\n') == std::string::npos, "ask_text gives no line end");
        // The screen takes a character it has no glyph for (malformed bytes too) as "?".
        expect(screen_text(typed).find(text) != std::string::npos, "ask_text gives what was typed, as the screen takes it");
      }
    }
  } catch (const EndOfInput&) {
    expect(console.pending_input().empty(), "EndOfInput only when input has ended");
    return false;
  }
  expect(console.pending_input().size() < pending, "an answer takes input");
  expect(console.column() == 1, "the cursor is back in column 1 after an answer");
  return true;
}

}  // namespace
}  // namespace krv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krv::fuzz;
  FuzzInput input(data, size);
  std::string_view questions = input.take(input.take_byte() % 8);
  if (questions.empty()) questions = std::string_view("\x00\x01\x02", 3);  // one question of each kind
  const std::string_view typed = input.rest();

  krv::MemoryConsole console{std::string(typed)};
  for (std::size_t i = 0;; ++i) {
    if (!ask(console, static_cast<std::uint8_t>(questions[i % questions.size()]), typed)) break;
  }
  return 0;
}
