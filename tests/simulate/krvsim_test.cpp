// krvsim_test.cpp -- KRVSIM's pieces in this process: the command line, the stems of the files,
// the input split into systems, and the rows of the line list
#include "krvsim.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace krv::simulate {
namespace {

using krv::test::failure_text;
using krv::test::TempFolder;
using krv::test::write_file;

// The argument lists hold only what follows the program name. Command-line checks go through this
// helper or usage_refusal, input checks read small files or a string stream that takes the place
// of standard input, and row checks build their lines by hand. Refusals are mostly compared as
// whole messages, so rewording one in the program means changing it here too.
CommandLine parsed(std::vector<std::string_view> arguments) { return parse_command_line(arguments); }

// Only UsageFailure is caught, so a failure of another type escapes and fails the test by itself.
// An accepted command line gives "no failure", which matches no expected reason and so shows up as
// a mismatch.
std::string usage_refusal(std::vector<std::string_view> arguments) {
  try {
    parsed(arguments);
  } catch (const UsageFailure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(command_line, options_in_both_forms_and_their_defaults) {
  const SimulateOptions plain = parsed({"AB.json"}).options;
  EXPECT_EQ(plain.input, "AB.json");
  EXPECT_EQ(plain.output, "");
  EXPECT_FALSE(plain.lines_only || plain.pairs || plain.linewidth_hz || plain.points || plain.from_ppm || plain.to_ppm);
  EXPECT_EQ(plain.min_intensity, 1e-6);
  EXPECT_EQ(plain.data_set, "");
  // 0 stands for an option that was not given; a typed "--jobs 0" is refused in the table below.
  EXPECT_EQ(plain.jobs, 0);

  // A value may be the next argument or follow "=", and a lone "-" is an input, not an option,
  // even with options after it.
  const SimulateOptions all = parsed({"-o", "out", "--lines-only", "--pairs", "--min-intensity=0", "-",
                                      "--linewidth", "0.2", "--points=1024", "--from", "5", "--to=-1",
                                      "--data-set", "PHE", "--jobs", "3"}).options;
  EXPECT_EQ(all.input, "-");
  EXPECT_EQ(all.output, "out");
  EXPECT_TRUE(all.lines_only && all.pairs);
  EXPECT_EQ(all.min_intensity, 0);
  EXPECT_EQ(all.linewidth_hz, 0.2);
  EXPECT_EQ(all.points, 1024);
  EXPECT_EQ(all.from_ppm, 5);
  EXPECT_EQ(all.to_ppm, -1);
  EXPECT_EQ(all.data_set, "PHE");
  EXPECT_EQ(all.jobs, 3);
  // After "--" a leading dash no longer marks an option, so "-f.json" is taken as the input.
  EXPECT_EQ(parsed({"--output=x", "--", "-f.json"}).options.input, "-f.json");
  // --version settles the request before the unknown --bogus behind it can be refused; likewise
  // --help below needs no input.
  EXPECT_EQ(parsed({"A.json", "--version", "--bogus"}).request, Asked::version);
  EXPECT_EQ(parsed({"--help"}).request, Asked::help);
}

TEST(command_line, refused_naming_the_option_or_the_argument) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string reason;
  };
  // A value that starts with a dash is still taken as the value: "--linewidth -1" is refused for
  // its range, not as an unknown option. The --from and --to row needs both values, since 1 and 2
  // are each fine alone. An empty -o is refused, although an output that was not given is also the
  // empty string.
  const Case cases[] = {
      {{}, "no input named (usage: krvsim [options] SYSTEM.json|SYSTEMS.jsonl|-)"},
      {{"A.json", "B.json"}, "B.json: a second input; name one file (or -)"},
      {{"--width", "A.json"}, "--width: unknown option (see krvsim --help)"},
      {{"--pairs=1", "A.json"}, "--pairs=1: --pairs takes no value"},
      {{"A.json", "--jobs"}, "--jobs: the value is missing"},
      {{"--jobs", "0", "A.json"}, "--jobs 0: not a number of jobs from 1 to 1024"},
      {{"--jobs", "two", "A.json"}, "--jobs two: not a number of jobs from 1 to 1024"},
      {{"--linewidth", "-1", "A.json"}, "--linewidth -1: not a linewidth in Hz above 0"},
      {{"--points", "1", "A.json"}, "--points 1: not a whole number of points from 2 to 4194304"},
      {{"--min-intensity", "-0.1", "A.json"}, "--min-intensity -0.1: not a fraction of the strongest line, 0 or above"},
      {{"--from", "1", "--to", "2", "A.json"},
       "--from 1 --to 2: --from must be above --to (the spectrum runs from high to low ppm)"},
      {{"--data-set", "../X", "A.json"}, "--data-set ../X: not a data-set name (a name without \"/\")"},
      {{"--data-set", "", "A.json"}, "--data-set : not a data-set name (a name without \"/\")"},
      {{"-o", "", "A.json"}, "-o: an empty folder name"},
  };
  for (const Case& c : cases) EXPECT_EQ(usage_refusal(c.arguments), c.reason) << c.reason;
}

TEST(stems, a_name_made_file_safe) {
  // The name is treated byte by byte, and the result is cut at 100 bytes. In "../etc/passwd" the
  // leading dot becomes "_", the second dot stays and each slash becomes "_". "β" is two bytes and
  // "₂" three, hence two and three underscores. Different names can share a stem: "/" and "\" both
  // turn into "_".
  const std::pair<std::string, std::string> cases[] = {
      {"phenylalanine CH2-CH", "phenylalanine_CH2-CH"},
      {"../etc/passwd", "_._etc_passwd"},
      {".hidden", "_hidden"},
      {"a/b\\c\n", "a_b_c_"},
      {"β-CH₂", "__-CH___"},  // every byte of a character beyond ASCII
      {"", ""},
      {std::string(150, 'x'), std::string(100, 'x')},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(file_safe(name), stem) << name;
}

TEST(input, one_system_a_file_or_one_a_line) {
  TempFolder folder;
  write_file("AB.json", "{\n \"spins\": []\n}\n");
  // Five physical lines: a system, an empty line, a line of spaces, a system ending in a carriage
  // return, and a cut-off system without a final newline.
  write_file("LIB.jsonl", "{\"a\": 1}\n\n  \n{\"b\": 2}\r\n{\"c\":");
  std::istringstream none;
  const std::vector<SystemText> one = read_systems("AB.json", none);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].stem, "AB");
  EXPECT_TRUE(one[0].named_by_file);
  EXPECT_EQ(one[0].place, "AB.json");

  const std::vector<SystemText> lines = read_systems("LIB.jsonl", none);
  ASSERT_EQ(lines.size(), 3u);  // blank lines skipped, a broken last line kept for its refusal
  EXPECT_EQ(lines[0].text, "{\"a\": 1}");
  EXPECT_EQ(lines[1].stem, "4");
  EXPECT_EQ(lines[1].place, "LIB.jsonl line 4");
  EXPECT_EQ(lines[2].text, "{\"c\":");
  EXPECT_FALSE(lines[2].named_by_file);

  EXPECT_EQ(failure_text([&] { read_systems("NONE.json", none); }), "NONE.json: No such file or directory");
}

TEST(input, standard_input_holds_one_json_text_or_json_lines) {
  // Standard input has no file extension to go by, so its content decides. This text is one JSON
  // value spread over several lines and must not be split.
  std::istringstream pretty("{\n  \"a\": 1,\n  \"b\": [1,\n 2]\n}\n");
  const std::vector<SystemText> one = read_systems("-", pretty);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].place, "standard input");

  // The whole is not one JSON value but its first lines are, so it is split; the broken third line
  // stays a system of its own with its line number.
  std::istringstream lines("{\"a\": 1}\n{\"b\": 2}\n{broken\n");
  const std::vector<SystemText> three = read_systems("-", lines);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[2].place, "standard input line 3");

  // Neither: read as one text, so that its syntax error is shown at its place.
  std::istringstream broken("{\n  \"a\": \n}\n");
  EXPECT_EQ(read_systems("-", broken).size(), 1u);
  // Input of nothing but white space is a failure, not an empty list.
  std::istringstream empty(" \n");
  EXPECT_EQ(failure_text([&] { read_systems("-", empty); }), "standard input: no spin system");
}

// ---- the rows -------------------------------------------------------------------------------

calculation::Line line(double hz, double intensity, int upper, int lower) {
  calculation::Line l;
  l.frequency_hz = hz;
  l.intensity = intensity;
  l.upper = upper;
  l.lower = lower;
  return l;
}

TEST(rows, lines_of_one_frequency_summed_and_weak_ones_left_out) {
  // Two lines 0.5e-6 Hz apart (equivalent spins split by rounding), one 2e-6 Hz below them, a
  // line below 1e-6 of the strongest, and one out of frequency order.
  const std::vector<calculation::Line> lines = {
      line(100, 1, 2, 1), line(100 - 0.5e-6, 1, 3, 1), line(100 - 2e-6, 0.5, 4, 2),
      line(50, 1e-7, 4, 3), line(200, 0.25, 5, 1)};
  struct Row {
    double hz, intensity;
    int upper, lower;
  };
  // Copies just the four compared fields, so that the expected rows can be written as plain
  // braces.
  const auto rows_of = [](const std::vector<SpectrumRow>& rows) {
    std::vector<Row> plain;
    for (const SpectrumRow& r : rows) plain.push_back({r.frequency_hz, r.intensity, r.upper, r.lower});
    return plain;
  };
  // The size check returns from this lambda before a shorter list could be indexed past its end.
  // Doubles are compared exactly, so a summed row has to carry the frequency of one of its lines
  // unchanged, not an average.
  const auto same = [](const std::vector<Row>& got, const std::vector<Row>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].hz, expected[k].hz);
      EXPECT_EQ(got[k].intensity, expected[k].intensity);
      EXPECT_EQ(got[k].upper, expected[k].upper);
      EXPECT_EQ(got[k].lower, expected[k].lower);
    }
  };
  same(rows_of(spectrum_rows(lines, false, 1e-6)), {{200, 0.25, 5, 1}, {100, 2, 2, 1}, {100 - 2e-6, 0.5, 4, 2}});
  same(rows_of(spectrum_rows(lines, false, 0)),
       {{200, 0.25, 5, 1}, {100, 2, 2, 1}, {100 - 2e-6, 0.5, 4, 2}, {50, 1e-7, 4, 3}});
  // With true nothing is summed, so the strongest row is 1 and the floor 1e-6, still above 1e-7.
  same(rows_of(spectrum_rows(lines, true, 1e-6)),
       {{200, 0.25, 5, 1}, {100, 1, 2, 1}, {100 - 0.5e-6, 1, 3, 1}, {100 - 2e-6, 0.5, 4, 2}});
  // The floor is taken of the summed rows: 0.25 is below 0.2 of the summed 2.
  same(rows_of(spectrum_rows(lines, false, 0.2)), {{100, 2, 2, 1}, {100 - 2e-6, 0.5, 4, 2}});
}

TEST(memory, the_spin_limit_says_how_many) {
  // The limit depends on the machine, so the expected messages are built from it instead of a
  // fixed number.
  const int limit = spin_limit();
  EXPECT_GE(limit, 12);  // any machine that builds the suite holds twelve spins
  EXPECT_GT(bytes_needed(limit + 1), bytes_needed(limit));
  SpinSystemFile system;
  system.spectrometer_mhz = 400;
  // One spin too many; labels are kept as long as the shifts, here and after the shrinking below.
  system.shift_ppm.assign(static_cast<std::size_t>(limit + 1), 1.0);
  system.labels.assign(system.shift_ppm.size(), "");
  const std::string reason = failure_text([&] { check_spin_count(system); });
  EXPECT_NE(reason.find(std::to_string(limit + 1) + " spins: more than the memory of this machine allows"),
            std::string::npos) << reason;
  EXPECT_NE(reason.find("at most " + std::to_string(limit) + " spins here"), std::string::npos) << reason;
  // The limit itself is still allowed: with a limit of 12, 13 spins are refused and 12 pass.
  system.shift_ppm.resize(static_cast<std::size_t>(limit));
  system.labels.resize(system.shift_ppm.size());
  EXPECT_NO_THROW(check_spin_count(system));
}

}  // namespace
}  // namespace krv::simulate
