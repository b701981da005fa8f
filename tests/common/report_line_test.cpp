// The line on standard error: control characters shown as escapes, long reasons cut.
#include <gtest/gtest.h>

#include "report_line.h"

namespace krv {
namespace {

TEST(report_line, control_characters_are_shown_as_escapes) {
  using namespace std::string_literals;
  struct Case {
    std::string reason, line;
  };
  const Case cases[] = {
      {"TEST.0: No such file or directory", "krv1: TEST.0: No such file or directory"},
      {"bad number \"1\r\n2\"", "krv1: bad number \"1\\r\\n2\""},
      {"a\0b\tc\x1b[2J\x7f"s, "krv1: a\\x00b\\tc\\x1b[2J\\x7f"},
      {"caf\xc3\xa9", "krv1: caf\xc3\xa9"},  // bytes above 127 (UTF-8 names) pass
      {"", "krv1: "},
  };
  for (const auto& c : cases) EXPECT_EQ(report_line("krv1", c.reason), c.line);
}

TEST(report_line, a_long_reason_is_cut_with_a_mark) {
  const std::string fits(kReasonLength, 'x');
  EXPECT_EQ(report_line("krv2", fits), "krv2: " + fits);
  EXPECT_EQ(report_line("krv2", fits + "y"), "krv2: " + std::string(kReasonLength - 3, 'x') + "...");
  // Escapes count as they are shown, and the cut never splits one.
  const std::string nuls(kReasonLength, '\0');
  std::string cut;
  for (std::size_t i = 0; i < (kReasonLength - 3) / 4; ++i) cut += "\\x00";
  EXPECT_EQ(report_line("krv2", nuls), "krv2: " + cut + "...");
  EXPECT_LE(report_line("krv2", std::string(kReasonLength - 1, 'x') + '\n').size(), 6 + kReasonLength);
}

}  // namespace
}  // namespace krv
