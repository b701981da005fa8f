// yes_no_question.h -- the yes/no question that is asked until it is answered "Y" or "N"
//
// YesNoQuestion        how each asking is put: what comes before the question, the beep at
//                      another key, an empty line after the answer
// ask_yes_no_once()    one asking: yes, no, or nothing for any other key
// ask_yes_no()         asks until the answer is "Y" or "N"
// ask_until_answered() the same for an asking of its own (a question with its confirmation)
//
// The answer is one key read by the answer reader (upper-cased, echoed with a line end), so "y"
// and "n" do as well.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.h"

namespace krv {

/// What each asking writes before the question's lines.
enum class Opening {
  none,
  empty_line,
  cleared_screen,  // the screen cleared, then an empty line
};

struct YesNoQuestion {
  std::string_view question;  // written without a line end; the answer follows on its line
  Opening opening = Opening::none;
  /// Lines after the opening and before the question, written again at each asking.
  std::vector<std::string> lines{};
  /// A key other than "Y" or "N" beeps before the question is asked again.
  bool beep = false;
  /// An empty line follows every answer, before the beep.
  bool empty_line_after = false;
};

/// Asks once: true for "Y", false for "N", nothing for any other key (after the beep, if the
/// question beeps).
std::optional<bool> ask_yes_no_once(Console& console, const YesNoQuestion& question);

/// Asks until the answer is "Y" (true) or "N" (false).
bool ask_yes_no(Console& console, const YesNoQuestion& question);

/// Repeats `asking` until it gives an answer.
bool ask_until_answered(const std::function<std::optional<bool>()>& asking);

}  // namespace krv
