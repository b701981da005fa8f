// spin_system_file_test.cpp -- the spin-system file: the format's example read, every field of the
// fitter kept through a write and a read, and the table of files refused with their reasons
#include "spin_system_file.h"

#include <gtest/gtest.h>

#include <string>

namespace krv {
namespace {

// Each check starts from JSON text given to read_spin_system and looks at the resulting fields, at
// the text spin_system_json writes from them, or at the reason for a refusal. Here the couplings
// name their spins by label, and all three pairs are present.
const std::string kExample = R"({
  "name": "phenylalanine CH2-CH",
  "spectrometer_mhz": 100,
  "nucleus": "1H",
  "spins": [ {"label": "HA", "shift_ppm": 3.28}, {"label": "HB", "shift_ppm": 3.12}, {"label": "HX", "shift_ppm": 3.98} ],
  "couplings_hz": [ ["HA", "HB", -14.5], ["HA", "HX", 5.2], ["HB", "HX", 8.0] ],
  "linewidth_hz": 0.5
})";

// Only SpinSystemFailure is caught, so the table below also requires JSON syntax errors to arrive
// as that type. Text that is accepted gives "no failure", which matches none of the reasons.
std::string refusal(const std::string& text) {
  try {
    read_spin_system(text);
  } catch (const SpinSystemFailure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(spin_system_file, the_example_and_its_defaults) {
  const SpinSystemFile system = read_spin_system(kExample);
  EXPECT_EQ(system.name, "phenylalanine CH2-CH");
  EXPECT_EQ(system.spectrometer_mhz, 100);
  EXPECT_EQ(system.labels, (std::vector<std::string>{"HA", "HB", "HX"}));
  EXPECT_EQ(system.shift_ppm, (std::vector<double>{3.28, 3.12, 3.98}));
  // The matrix is stored row by row, in full and symmetric, with a zero diagonal. For three spins,
  // HA-HB is at 0 * 3 + 1 = 1 and again at 1 * 3 + 0 = 3, both -14.5.
  EXPECT_EQ(system.coupling_matrix(), (std::vector<double>{0, -14.5, 5.2, -14.5, 0, 8, 5.2, 8, 0}));
  EXPECT_FALSE(system.from_ppm || system.to_ppm || system.points);

  // Spins by number, a coupling left out, no label, the defaults of nucleus and linewidth.
  const SpinSystemFile plain = read_spin_system(
      R"({"spectrometer_mhz": 400.13, "spins": [{"shift_ppm": 1}, {"shift_ppm": 2}, {"label": "C", "shift_ppm": 3}],
          "couplings_hz": [[1, "C", 7]], "points": 1024, "from_ppm": 4, "to_ppm": -1})");
  EXPECT_EQ(plain.nucleus, "1H");
  EXPECT_EQ(plain.linewidth_hz, 0.5);
  // Spin numbers count from 1, so [1, "C", 7] couples the first and third spins and fills entries
  // 2 and 6. Pairs that are not listed stay 0.
  EXPECT_EQ(plain.coupling_matrix(), (std::vector<double>{0, 0, 7, 0, 0, 0, 7, 0, 0}));
  EXPECT_EQ(plain.points, 1024);
  EXPECT_EQ(plain.from_ppm, 4);
  EXPECT_EQ(plain.to_ppm, -1);
}

TEST(spin_system_file, written_and_read_back_with_the_fitters_fields) {
  // The values are chosen to be easily damaged: quotes inside the name, apostrophes in labels, two
  // spins of equal shift, a spin without a label, and 1.3333333333333333, which comes back equal
  // only if enough digits are written.
  SpinSystemFile system = read_spin_system(R"({
    "name": "AA'BB' \"test\"", "spectrometer_mhz": 300.13, "nucleus": "19F",
    "spins": [{"label": "A", "shift_ppm": 7.1}, {"label": "A'", "shift_ppm": 7.1},
              {"label": "B", "shift_ppm": 7.35}, {"shift_ppm": 0.1}],
    "couplings_hz": [["A", "B", 8.1], ["A'", 4, 0.1], ["A", "A'", 1.3333333333333333]],
    "linewidth_hz": 0.2, "from_ppm": 8, "to_ppm": 6, "points": 32768,
    "fix": ["linewidth"], "same": [["A", "A'"], ["A-B", "A'-B"]],
    "scale": 1.5, "errors": {"A": 0.001, "A-B": 0.02}, "correlation": [[1, 0.5], [0.5, 1]],
    "r_factor_percent": 3.2, "iterations": 12, "converged": true})");
  const std::string text = spin_system_json(system);
  const SpinSystemFile again = read_spin_system(text);
  // Writing what was read back must give the same text. That alone would not notice a field lost
  // in the very first read, since it would be missing both times; the comparisons with literal
  // values below catch that.
  EXPECT_EQ(spin_system_json(again), text);
  EXPECT_EQ(again.name, system.name);
  EXPECT_EQ(again.nucleus, "19F");
  EXPECT_EQ(again.labels, system.labels);
  EXPECT_EQ(again.shift_ppm, system.shift_ppm);
  EXPECT_EQ(again.coupling_matrix(), system.coupling_matrix());
  EXPECT_EQ(again.linewidth_hz, 0.2);
  EXPECT_EQ(again.points, 32768);
  EXPECT_EQ(again.fix, (std::vector<std::string>{"linewidth"}));
  EXPECT_EQ(again.same, (std::vector<std::vector<std::string>>{{"A", "A'"}, {"A-B", "A'-B"}}));
  // The fitter's results are kept as JSON and looked up by key. Two empty results would also be
  // equal, so the next two lines check actual values.
  EXPECT_EQ(again.fit_result, system.fit_result);
  EXPECT_EQ(again.fit_result["errors"]["A-B"], 0.02);
  EXPECT_EQ(again.fit_result["converged"], true);
  // The unlabelled spin is named by its number.
  EXPECT_NE(text.find("[\"A'\", 4, 0.1]"), std::string::npos) << text;
}

TEST(spin_system_file, refused_with_the_reason_and_its_place) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Two good spins, A and B, shared by the rows whose mistake lies elsewhere.
  const std::string spins = R"("spins": [{"label": "A", "shift_ppm": 1}, {"label": "B", "shift_ppm": 2}])";
  // The rest is placed directly behind the spins, so it has to begin with its own comma. The
  // frequency is fixed at 400 here; rows about a missing or bad one build their object themselves.
  const auto with = [&](const std::string& rest) { return "{\"spectrometer_mhz\": 400, " + spins + rest + "}"; };
  // Places in the reasons count list entries from 0, while spins are numbered from 1: in
  // couplings_hz[0] the number 3 is refused because only spins 1 to 2 exist. Pairs are compared
  // after names are resolved and in either order, so [2, 1] repeats ["A", "B"] and ["A", 1]
  // couples A with itself. Limits apply to the size without the sign, as -1e300 shows. 1e999 does
  // not fit a double and is refused as not finite, before any limit is named.
  const Case cases[] = {
      {"{\n  \"spectrometer_mhz\": 400,\n  \"spins\": [}\n}",
       "line 3, column 13: JSON syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
      {"{\"spectrometer_mhz\": 400", "line 1, column 25: JSON syntax error while parsing object - unexpected end of "
                                     "input; expected '}'"},
      {"[1, 2]", "not a spin system: a JSON object {...} is expected"},
      {with(", \"linewidth\": 1"), "unknown key \"linewidth\""},
      {R"({"spectrometer_mhz": 400, "spins": [{"label": "A", "shift": 1}]})", "spins[0]: unknown key \"shift\""},
      {R"({"spectrometer_mhz": 400, "spins": [{"label": "A"}]})", "spins[0]: no \"shift_ppm\""},
      {R"({"spectrometer_mhz": 400, "spins": [{"shift_ppm": "1"}]})", "spins[0].shift_ppm: \"1\" is not a number"},
      {R"({"spectrometer_mhz": 400, "spins": [{"label": "A", "shift_ppm": 1}, {"label": "A", "shift_ppm": 1}]})",
       "spins[1]: a second spin labelled \"A\""},
      {R"({"spectrometer_mhz": 400, "spins": []})", "\"spins\": no spins"},
      {R"({"spectrometer_mhz": 400})", "no \"spins\""},
      {"{" + spins + "}", "no \"spectrometer_mhz\""},
      {with(R"(, "couplings_hz": [["A", "C", 7]])"), "couplings_hz[0]: \"C\" names no spin"},
      {with(R"(, "couplings_hz": [["A", 3, 7]])"), "couplings_hz[0]: 3 names no spin (spins 1 to 2)"},
      {with(R"(, "couplings_hz": [["A", 1.5, 7]])"), "couplings_hz[0]: 1.5 names no spin (a label or a number from 1)"},
      {with(R"(, "couplings_hz": [["A", "A", 7]])"), "couplings_hz[0]: couples \"A\" with itself"},
      {with(R"(, "couplings_hz": [["A", 1, 7]])"), "couplings_hz[0]: couples \"A\" with itself"},
      {with(R"(, "couplings_hz": [["A", "B", 7], [2, 1, 7]])"), "couplings_hz[1]: \"B\" and \"A\" are coupled twice"},
      {with(R"(, "couplings_hz": [["A", "B"]])"), "couplings_hz[0]: not [spin, spin, J in Hz]"},
      {with(R"(, "couplings_hz": [["A", "B", 1e999]])"), "a number that is not finite: '1e999'"},
      {with(R"(, "couplings_hz": [["A", "B", 2e6]])"),
       "couplings_hz[0][2]: 2000000.0 is beyond any spin system (at most 1000000)"},
      {R"({"spectrometer_mhz": -400, )" + spins + "}", "spectrometer_mhz: -400 is not above 0"},
      {R"({"spectrometer_mhz": 4e8, )" + spins + "}",
       "spectrometer_mhz: 400000000.0 is beyond any spin system (at most 100000)"},
      {R"({"spectrometer_mhz": 400, "spins": [{"shift_ppm": -1e300}]})",
       "spins[0].shift_ppm: -1e+300 is beyond any spin system (at most 1000000)"},
      {with(R"(, "linewidth_hz": 0)"), "linewidth_hz: 0 is not above 0"},
      {with(R"(, "points": 1)"), "points: 1 is not a whole number of points from 2 to 4194304"},
      {with(R"(, "points": 100.5)"), "points: 100.5 is not a whole number of points from 2 to 4194304"},
      {with(R"(, "nucleus": "H")"), "nucleus H: not a nucleus such as 1H or 13C"},
      {with(R"(, "fix": "A")"), "fix: not a list of names"},
  };
  // The whole reason is compared, place included; the offending text is printed because several
  // rows share a reason.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.reason) << c.text;
}

}  // namespace
}  // namespace krv
