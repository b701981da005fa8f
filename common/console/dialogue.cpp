// dialogue.cpp -- the command and answer readers, questions, line questions and pauses
#include <cctype>
#include <vector>

#include "dialogue.h"
#include "number_form.h"
#include "yes_no_question.h"

namespace krv {

Key upper_case(const Key& key) {
  if (key.empty() || key[0] == '\0') return key;  // an extended key passes unchanged
  unsigned char first = static_cast<unsigned char>(key[0]);
  if (first > 'Z') return Key(1, static_cast<char>(first - 32));
  return key;
}

namespace {

bool is_return(const Key& key) { return key.size() == 1 && key[0] == kReturnKey; }

/// A key as the readers echo it: Return as nothing (the line end follows), an extended key as a
/// blank and its scan character, any other key as it stands.
std::string echo_of(const Key& key) {
  if (is_return(key)) return {};
  if (!key.empty() && key[0] == '\0') return " " + key.substr(1);
  return key;
}

}  // namespace

std::string read_command(Console& console) {
  // Return cannot begin a command: a stray one after the last command would otherwise pair with
  // the next key into a command nobody typed.
  Key first;
  do {
    first = upper_case(console.read_key());
  } while (is_return(first));
  console.write(echo_of(first));
  Key second = upper_case(console.read_key());
  console.write_line(echo_of(second));
  return first + second;
}

Key read_answer(Console& console) {
  Key answer = upper_case(console.read_key());
  console.write_line(echo_of(answer));
  return answer;
}

bool plain_question(Console& console, std::string_view question) {
  console.write(question);
  return read_answer(console) == "Y";
}

bool strict_question(Console& console, std::string_view question) {
  return ask_yes_no(console, {.question = question, .beep = true});
}

// ---- line questions -------------------------------------------------------------------------

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

/// Splits a typed line into its fields: commas separate them, a field may stand in double quotes
/// (then it may hold commas), blanks around a field are dropped. Nothing when the line is malformed.
std::optional<std::vector<std::string>> split_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        field = line.substr(i + 1);
        i = line.size();
      } else {
        field = line.substr(i + 1, close - i - 1);
        i = close + 1;
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i < line.size() && line[i] != ',') return std::nullopt;  // text after the closing quote
      }
    } else {
      std::size_t comma = line.find(',', i);
      std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      field = trim_blanks(line.substr(i, end - i));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return fields;
    ++i;  // the comma
  }
}

/// Asks the prompt until one field comes back that `accept` takes; "?Redo from start" otherwise.
template <typename Accept>
auto ask_until(Console& console, std::string_view prompt, Accept accept) {
  for (;;) {
    console.write(prompt);
    auto fields = split_fields(console.read_line());
    if (fields && fields->size() == 1) {
      if (auto value = accept((*fields)[0])) return *value;
    }
    console.write_line("?Redo from start");
  }
}

}  // namespace

std::int16_t ask_integer(Console& console, std::string_view prompt) {
  return ask_until(console, prompt, [](const std::string& field) -> std::optional<std::int16_t> {
    if (field.empty()) return std::int16_t{0};
    auto number = parse_number(field);
    if (!number) return std::nullopt;
    return to_int16(*number);
  });
}

double ask_double(Console& console, std::string_view prompt) {
  return ask_until(console, prompt, [](const std::string& field) -> std::optional<double> {
    if (field.empty()) return 0.0;
    return parse_number(field);
  });
}

float ask_single(Console& console, std::string_view prompt) {
  return ask_until(console, prompt, [](const std::string& field) -> std::optional<float> {
    if (field.empty()) return 0.0f;
    return parse_single(field);  // beyond the range of float: not an answer the target takes
  });
}

std::string ask_text(Console& console, std::string_view prompt) {
  return ask_until(console, prompt, [](const std::string& field) -> std::optional<std::string> { return field; });
}

// ---- pauses and the printer -----------------------------------------------------------------

std::string unconditional_pause(Console& console, std::string_view prompt) {
  console.write_line();
  return ask_text(console, prompt);  // the throw-away text, a line question like any other
}

std::string pause(Console& console, std::int16_t pause_flag) {
  if (pause_flag == 1) return {};
  return unconditional_pause(console);
}

std::optional<std::string> pause_keeping_line(Console& console, std::int16_t pause_flag) {
  if (pause_flag == 1) return std::nullopt;
  console.write_line();
  console.write(kPausePrompt);
  return console.read_line();
}

std::int16_t printed_output_question(Console& console, std::string_view question, bool empty_line_after) {
  const YesNoQuestion printed_output{
      .question = question, .opening = Opening::empty_line, .beep = true, .empty_line_after = empty_line_after};
  return ask_yes_no(console, printed_output) ? 1 : 0;
}

void initialise_printer(Console& console, Printer& printer, std::int16_t pause_flag) {
  console.clear_screen();
  console.write_line();
  console.write_line("Position paper in FX-80 so perforations are at tear bar.");
  unconditional_pause(console, "Hit <Return> to continue.  ");
  // Reset; left margin at column 8; elite pitch; skip 10 lines over the perforation.
  static constexpr char kFx80Setup[] = "\x1b@" "\x1bl\x08" "\x1bM" "\x1bN\x0a";
  printer.send_bytes(std::string_view(kFx80Setup, sizeof kFx80Setup - 1));
  console.write_line();
  console.write_line("Epson FX-80 now initialized.");
  pause(console, pause_flag);
}

}  // namespace krv
