// dialogue.h -- the dialogue routines every program shares
//
// upper_case()      the upper-casing rule of the command and answer readers
// read_command()    two-letter command reader;  read_answer()  one-key answer reader
// plain_question(), strict_question(), ask_integer(), ask_double(), ask_single(), ask_text()
// pause(), unconditional_pause(), pause_keeping_line(), printed_output_question(),
// initialise_printer()
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "printer.h"

namespace krv {

/// A key whose first character is above "Z" becomes the character 32 lower ("a" -> "A",
/// "{" -> "[", "_" -> "?"); an extended key and everything up to "Z" pass unchanged.
Key upper_case(const Key& key);

/// Two keys, each upper-cased; the first echoed alone, the second with a line end. Return is
/// passed over as the first key. The readers echo Return as the line end alone and an extended
/// key as a blank and its scan character.
std::string read_command(Console& console);
/// One key, upper-cased, echoed with a line end.
Key read_answer(Console& console);

/// Writes the question (no line end) and reads an answer: "Y" is yes, any other key no.
bool plain_question(Console& console, std::string_view question);
/// Writes the question and reads an answer until it is "Y" or "N", beeping at any other key.
bool strict_question(Console& console, std::string_view question);

/// Line questions: the prompt, then one field; input that does not fit gives "?Redo from start"
/// and the prompt again. An empty numeric answer is 0.
std::int16_t ask_integer(Console& console, std::string_view prompt);
double ask_double(Console& console, std::string_view prompt);
/// For a single-precision target: the field read straight into float; a number beyond its range
/// gives "?Redo from start" like any other answer the target cannot take.
float ask_single(Console& console, std::string_view prompt);
std::string ask_text(Console& console, std::string_view prompt);

/// The pause governed by the pause flag: nothing when the flag is 1; otherwise an empty line and
/// "Hit <Return> to continue." as a line question into the throw-away text (one text field, as
/// ask_text()), which is returned.
std::string pause(Console& console, std::int16_t pause_flag);
/// A pause that waits whatever the pause flag: an empty line, then the prompt as a line question.
inline constexpr std::string_view kPausePrompt = "Hit <Return> to continue.";
std::string unconditional_pause(Console& console, std::string_view prompt = kPausePrompt);
/// The pause governed by the pause flag, for a caller that inspects the throw-away text: an empty
/// line, "Hit <Return> to continue.", then the typed line exactly as typed, blanks and commas
/// included (the line listing stops at an answer that begins with "q" or "Q", and " Q" begins
/// with a blank). Nothing, and no wait, when the flag is 1.
std::optional<std::string> pause_keeping_line(Console& console, std::int16_t pause_flag);

/// An empty line, the question, one key with the answer reader; "Y" gives 1, "N" 0, any other key
/// beeps and repeats everything. With `empty_line_after` one more empty line follows the answer.
std::int16_t printed_output_question(Console& console, std::string_view question, bool empty_line_after);

/// The command IP: paper positioning text, the unconditional pause, the Epson FX-80 control
/// sequences to the printer, then "Epson FX-80 now initialized." and the pause.
void initialise_printer(Console& console, Printer& printer, std::int16_t pause_flag);

}  // namespace krv
