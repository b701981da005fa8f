// Console layer and dialogue routines against the in-memory console.
#include <gtest/gtest.h>

#include "dialogue.h"
#include "memory_console.h"
#include "failure.h"
#include "test_support.h"

namespace krv {
namespace {

// The shift takes 32 from the code of a one-character key above "Z" (90), not from letters alone:
// "{" is 123 and becomes 91, "[", while "_" is 95 and becomes 63, "?". An extended key comes back
// unchanged.
TEST(upper_case, shifts_everything_above_z) {
  struct Case {
    Key key, upper;
  };
  const Case cases[] = {
      {"a", "A"}, {"z", "Z"}, {"{", "["}, {"_", "?"}, {"~", "^"}, {"Z", "Z"}, {"A", "A"},
      {"1", "1"}, {"?", "?"}, {extended_key(72), extended_key(72)}, {extended_key(59), extended_key(59)},
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case(c.key), c.upper) << "key " << c.key;
}

TEST(command_reader, upper_cases_and_echoes_both_keys) {
  // Four keys without a Return: a command is complete at its second key, and the reader adds the
  // line end itself.
  MemoryConsole console("me{x");
  EXPECT_EQ(read_command(console), "ME");
  EXPECT_EQ(read_command(console), "[X");
  EXPECT_EQ(console.screen(), "ME\n[X\n");
}

TEST(command_reader, cursor_key_is_two_characters_echoed_as_a_blank_and_its_scan_character) {
  // The length is passed because a string built from the bare literal would end at its first NUL.
  MemoryConsole console(std::string("\0HMx\0K", 7));
  // An extended key is a NUL and its scan character ("H" is 72, "K" is 75) but counts as one key
  // of the pair, so this command is three characters long.
  EXPECT_EQ(read_command(console), extended_key(72) + "M");
  EXPECT_EQ(read_command(console), "X" + extended_key(75));
  EXPECT_EQ(console.screen(), " HM\nX K\n");
}

TEST(command_reader, return_never_begins_a_command_and_ends_one_as_a_line_end) {
  // "ME" and a stray Return, then "xd": the Return must not pair with "x".
  MemoryConsole console("me\nxd\r\nq\r");
  EXPECT_EQ(read_command(console), "ME");
  EXPECT_EQ(read_command(console), "XD");
  EXPECT_EQ(read_command(console), "Q\r");  // Return as the second key completes the pair
  // The Return after "Q" is echoed as the line end, and the finished pair must not add a second
  // one.
  EXPECT_EQ(console.screen(), "ME\nXD\nQ\n");
  EXPECT_EQ(console.column(), 1);
}

TEST(answer_reader, return_and_extended_keys_echo_visibly) {
  MemoryConsole console(std::string("\r\0P", 3));
  EXPECT_EQ(read_answer(console), std::string(1, kReturnKey));
  EXPECT_EQ(read_answer(console), extended_key(80));
  EXPECT_EQ(console.screen(), "\n P\n");
}

TEST(answer_reader, plain_and_strict_questions) {
  // The four questions share one input: a question that took a key too many or too few would shift
  // the answers of those after it.
  MemoryConsole console("yqxnY");
  EXPECT_TRUE(plain_question(console, "Sure? "));
  EXPECT_FALSE(plain_question(console, "Sure? "));  // any key but Y is no
  EXPECT_FALSE(strict_question(console, "Sure? "));  // x beeps and asks again; n is no
  EXPECT_TRUE(strict_question(console, "Again? "));
  EXPECT_EQ(console.screen(), "Sure? Y\nSure? Q\nSure? X\n\aSure? N\nAgain? Y\n");
}

TEST(text_output, wraps_after_80_columns_and_moves_to_columns) {
  MemoryConsole console;
  console.write(std::string(85, 'x'));
  // 80 characters fill the first line and 5 go to the next, so the cursor stands in column 6,
  // counted from 1.
  EXPECT_EQ(console.column(), 6);
  // Four blanks fill columns 6 to 9, which puts the "a" in column 10.
  console.move_to_column(10);
  console.write("a");
  console.move_to_column(5);  // beyond column 5 already: a line end first
  console.write_line("b");
  console.write(std::string(80, 'y'));
  console.write_line();  // an 80-character line ends once, not twice
  EXPECT_EQ(console.screen(), std::string(80, 'x') + "\n" + "xxxxx    a\n    b\n" + std::string(80, 'y') + "\n");
}

TEST(text_output, a_utf8_character_takes_one_column) {
  // 78 blanks, then "\u00b5s" fills columns 79 and 80 and "\u00b0" is the 81st character.
  MemoryConsole console;
  console.write(std::string(78, ' ') + "\u00b5s\u00b0");
  EXPECT_EQ(console.screen(), std::string(78, ' ') + "\u00b5s\n\u00b0");
  EXPECT_EQ(console.column(), 2);
  console.move_to_column(5);
  EXPECT_EQ(console.column(), 5);
}

TEST(line_question, a_typed_line_keeps_what_the_screen_shows_and_the_rest_becomes_a_question_mark) {
  MemoryConsole console("Phe \u03b2-CH\u2082 \u03b4 3.1\n");
  EXPECT_EQ(console.read_line(), "Phe \u03b2-CH? \u03b4 3.1");
  EXPECT_EQ(console.screen(), "Phe \u03b2-CH? \u03b4 3.1\n");  // echoed as taken
}

TEST(line_question, integers) {
  // Seven lines serve four questions, since the second one uses up four of them. -32768 is the
  // lowest 16-bit integer, 40000 lies above the highest, 32767, and 2.6 is rounded to 3.
  MemoryConsole console("\nabc\n40000\n1,2\n 12 \n-32768\n2.6\n");
  EXPECT_EQ(ask_integer(console, "N: "), 0);  // Return alone
  EXPECT_EQ(ask_integer(console, "N: "), 12);  // abc, a value too large, two fields: redo
  EXPECT_EQ(ask_integer(console, "N: "), -32768);
  EXPECT_EQ(ask_integer(console, "N: "), 3);
  EXPECT_EQ(console.screen(),
            "N: \nN: abc\n?Redo from start\nN: 40000\n?Redo from start\nN: 1,2\n?Redo from start\n"
            "N:  12 \nN: -32768\nN: 2.6\n");
}

TEST(line_question, doubles_and_texts) {
  MemoryConsole console("1D3\n-.5E-1\n1.5x\n2\n\"a,b\"\nTEST\n\n,\nok\n");
  EXPECT_DOUBLE_EQ(ask_double(console, "F: "), 1000);
  EXPECT_DOUBLE_EQ(ask_double(console, "F: "), -0.05);
  EXPECT_DOUBLE_EQ(ask_double(console, "F: "), 2);  // 1.5x is no number
  // The quotes keep the comma inside one field and are not part of the answer.
  EXPECT_EQ(ask_text(console, "T: "), "a,b");
  EXPECT_EQ(ask_text(console, "T: "), "TEST");
  // An empty line is one empty field and is accepted, unlike the "," that follows.
  EXPECT_EQ(ask_text(console, "T: "), "");
  EXPECT_EQ(ask_text(console, "T: "), "ok");  // two empty fields: redo
}

TEST(pause, governed_by_the_pause_flag) {
  MemoryConsole console("typed text\n");
  // A flag of 1 neither prompts nor reads, so the typed line is still there for the next call.
  EXPECT_EQ(pause(console, 1), "");
  EXPECT_EQ(console.screen(), "");
  EXPECT_EQ(pause(console, 0), "typed text");
  EXPECT_EQ(console.screen(), "\nHit <Return> to continue.typed text\n");
  // The input is used up by now: a pause that must ask raises EndOfInput instead of returning an
  // empty text.
  EXPECT_THROW(pause(console, 0), EndOfInput);
}

TEST(pause, is_a_line_question_for_one_field) {
  // Two fields where one is asked for: "?Redo from start" and the prompt again, at every pause.
  MemoryConsole console("a,b\n \"q,r\" \nx,\nq\n");
  // "a,b" is refused as two fields, but the quoted "q,r" is one. The blank line comes before the
  // first prompt only, not before a repeated one.
  EXPECT_EQ(pause(console, 0), "q,r");
  EXPECT_EQ(unconditional_pause(console, "Hit <Return> to continue.  "), "q");
  EXPECT_EQ(console.screen(),
            "\nHit <Return> to continue.a,b\n?Redo from start\nHit <Return> to continue. \"q,r\" \n"
            "\nHit <Return> to continue.  x,\n?Redo from start\nHit <Return> to continue.  q\n");
}

TEST(printed_output_question, repeats_after_a_wrong_key) {
  MemoryConsole console("xyn");
  // "x" beeps and repeats the question, "y" gives 1. With true as the last argument a blank line
  // follows each echoed key, with false none does.
  EXPECT_EQ(printed_output_question(console, "Do you desire printed output?  ", true), 1);
  EXPECT_EQ(printed_output_question(console, "Do you desire printed output? ", false), 0);
  EXPECT_EQ(console.screen(),
            "\nDo you desire printed output?  X\n\n\a\nDo you desire printed output?  Y\n\n"
            "\nDo you desire printed output? N\n");
}

TEST(printer, appends_lines_with_cr_lf_and_control_bytes) {
  test::TempFolder folder;
  Printer printer;
  printer.write("#");
  printer.move_to_column(6);
  printer.write_line("ppm");
  printer.form_feed();
  // One empty line for each of the two pauses, both of which ask because the flag passed below is
  // 0.
  MemoryConsole console("\n\n");
  initialise_printer(console, printer, 0);
  // The printer object still exists here, so its output must have reached the file without waiting
  // for the destructor.
  EXPECT_EQ(test::read_file("printer.prn"), std::string("#    ppm\r\n\f\x1b@\x1bl\x08\x1bM\x1bN\x0a"));
  EXPECT_EQ(console.screen(),
            "\f\nPosition paper in FX-80 so perforations are at tear bar.\n\nHit <Return> to continue.  \n"
            "\nEpson FX-80 now initialized.\n\nHit <Return> to continue.\n");
}

TEST(printer, a_failing_write_is_a_printer_fault) {
  test::TempFolder folder;
  // The constructor stands outside the expectation: a path that cannot be opened must not raise
  // anything until the first write.
  Printer printer("no-such-folder/printer.prn");
  EXPECT_THROW(printer.write_line("x"), Failure);
}

}  // namespace
}  // namespace krv
