// data_sets_test.cpp -- XS and XR: the parameter file, and reading it back whole or not at all
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basis.h"
#include "failure.h"
#include "krv1.h"
#include "krv1_session.h"
#include "test_support.h"

namespace krv::setup {
namespace {

/// Three spins with values that need many digits, both signs and an exponent.
SpinSystem three_spins() {
  // Spins, functions and table rows count from 1 in these tests, so the leading 0 of the shift
  // list below only fills slot 0.
  SpinSystem spins = uncoupled_spins(3);
  spins.spectrometer_mhz = 360.137;
  spins.shift_ppm = {0, 7.265, -0.125, 123.456789012345};
  // Both halves of the table have to be set: the file holds one value per pair of spins, but the
  // round-trip test compares [i][j] as well as [j][i].
  spins.coupling_hz[1][2] = spins.coupling_hz[2][1] = -12.5;
  spins.coupling_hz[1][3] = spins.coupling_hz[3][1] = 1.5e-20;
  spins.coupling_hz[2][3] = spins.coupling_hz[3][2] = 7.0625;
  return spins;
}

// Compares exactly, with no tolerance, and over whole tables rather than just the first spin_count
// entries. A failed read that altered a single value, even beyond the spins in use or on the
// diagonal of coupling_hz, therefore shows up.
bool same(const SpinSystem& a, const SpinSystem& b) {
  return a.spin_count == b.spin_count && a.function_count == b.function_count &&
         a.spectrometer_mhz == b.spectrometer_mhz && a.shift_ppm == b.shift_ppm && a.coupling_hz == b.coupling_hz &&
         a.basis == b.basis && a.block_size == b.block_size && a.block_fz == b.block_fz;
}

/// XS of `spins` under `name`; returns the spin system as the save left it.
SpinSystem save(const SpinSystem& spins, const std::string& name) {
  // The first return ends the name and the second answers the pause that closes the save. The file
  // lands in the current folder, so a caller creates its TempFolder first.
  Session session(name + "\n\n", kPausesWait);
  session.program.spins = spins;
  save_data_set(session.program);
  // The result differs from the argument: saving puts each shift in Hz on the diagonal of
  // coupling_hz, and a later read has to be compared with that state.
  return session.program.spins;
}

// ---- XS -------------------------------------------------------------------------------------

TEST(save_data_set, one_spin_parameter_file) {
  // Files are named without a path, so the folder has to exist before the first save. Declared
  // first, it is also destroyed last, after the session.
  TempFolder folder;
  Session session("ONE\n\n", kPausesWait);
  session.program.spins = krv1_spins(test::one_spin(), ShiftsInHz::not_yet_set);
  save_data_set(session.program);

  // In order: one spin, 100 MHz, 2.5 ppm, the same shift as 2.5 * 100 = 250 Hz, the z-components
  // of the two functions, and two sub-block sizes. One spin has no coupling lines. A positive
  // number has a space where the minus sign would stand, and a fraction drops its leading zero.
  EXPECT_EQ(read_file("ONE.0"), " 1 \r\n 100 \r\n 2.5 \r\n 250 \r\n .5 \r\n-.5 \r\n 1 \r\n 1 \r\n");
  EXPECT_EQ(session.program.spins.coupling_hz[1][1], 250);  // the shift in Hz stays on the diagonal
  EXPECT_EQ(session.program.data_set_name, "ONE");
  EXPECT_EQ(session.console.screen(),
            "\f\nReady to save parameters and basis functions on disk.\n\n"
            "Enter data set name:  ONE\n"
            "Data saved in file:  ONE.0\n\n"
            "Spectral parameters and basis functions saved.\n\n"
            "Data set name:  ONE\n"
            "Data file name: ONE.0\n"
            "\nHit <Return> to continue.\n");
}

TEST(save_data_set, seven_spin_parameter_file_layout) {
  TempFolder folder;
  const SpinSystem spins = krv1_spins(test::seven_strongly_coupled());
  save(spins, "SEVEN");
  const std::vector<std::string> lines = lines_of("SEVEN.0");
  // 2 lines for count and frequency, 7 * 2 shifts, 21 couplings, 128 * 7 basis values and 8
  // sub-block sizes make 941. A different count stops the test here, before the fixed indexes
  // below can run past the end.
  ASSERT_EQ(lines.size(), 941u);
  EXPECT_EQ(lines[0], " 7 ");
  EXPECT_EQ(lines[1], " 100 ");
  // Lines 3 .. 16: shift in ppm and in Hz spin by spin; lines 17 .. 37 the couplings row by row.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 6),
            (std::vector<std::string>{" 1 ", " 100 ", " 1.04 ", " 104 "}));
  // Row 1 has only the six couplings to spins 2 to 7, so the seventh value, 11, already belongs to
  // spins 2 and 3.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 16, lines.begin() + 23),
            (std::vector<std::string>{" 11 ", " 8 ", " 5 ", " 2 ", "-1 ", "-4 ", " 11 "}));
  // Lines 38 .. 933: the basis table, 128 functions of seven spins.
  for (std::size_t line = 37; line < 933; ++line) {
    // Turns a line index into a function and a spin, both from 1, with the spin running fastest:
    // index 37 is function 1, spin 1; index 44 is function 2, spin 1; index 932 is function 128,
    // spin 7.
    const std::size_t f = (line - 37) / 7 + 1, s = (line - 37) % 7 + 1;
    EXPECT_EQ(lines[line], spins.basis[f][s] > 0 ? " .5 " : "-.5 ") << "line " << line + 1;
  }
  // The sub-block sizes are the binomial coefficients of 7, one for each number of beta spins, and
  // add up to the 128 functions.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 933, lines.end()),
            (std::vector<std::string>{" 1 ", " 7 ", " 21 ", " 35 ", " 35 ", " 21 ", " 7 ", " 1 "}));
}

TEST(save_data_set, asks_for_spin_count_and_frequency_first) {
  TempFolder folder;
  // Nothing is set in this session, so the save has to ask for what it lacks. Each of the three
  // answers is followed by an empty line for the pause after it.
  Session session("2\n" "\n" "100\n" "\n" "TWO\n" "\n", kPausesWait);
  save_data_set(session.program);
  const std::string& screen = session.console.screen();
  const auto spins_at = screen.find("Enter number of spins (nuclei): 2\n");
  const auto frequency_at = screen.find("Enter instrument frequency: 100\n");
  const auto name_at = screen.find("Enter data set name:  TWO\n");
  // These must stop the test: npos is the largest value of its type, so a missing later prompt
  // would still pass the "less than" checks below.
  ASSERT_NE(spins_at, std::string::npos);
  ASSERT_NE(frequency_at, std::string::npos);
  ASSERT_NE(name_at, std::string::npos);
  EXPECT_LT(spins_at, frequency_at);
  EXPECT_LT(frequency_at, name_at);
  const std::vector<std::string> lines = lines_of("TWO.0");
  // Two spins: count, frequency, 2 * 2 shifts, one coupling, 4 functions * 2 spins, and 3
  // sub-block sizes, 18 lines in all.
  ASSERT_EQ(lines.size(), 1u + 1 + 4 + 1 + 8 + 3);
  EXPECT_EQ(lines[0], " 2 ");
  EXPECT_EQ(lines[1], " 100 ");
}

// ---- XR -------------------------------------------------------------------------------------

TEST(data_set_names, a_name_whose_files_would_lie_elsewhere_is_refused_and_asked_again) {
  // At every question for a data-set name of KRV1: one line says why, then the question again.
  struct Case {
    const char* command;
    void (*run)(Krv1&);
    // A std::string, because the expected text is built below by adding literals to it. The
    // prompts really differ: XR puts one space after the colon, the other two put two.
    std::string prompt;
  };
  const Case cases[] = {
      {"XS", save_data_set, "Enter data set name:  "},
      {"XR", read_data_set, "Enter data set name: "},
      {"OL", use_old_results, "Enter data set name:  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempFolder folder;
    std::filesystem::create_directory("O");
    // Stored beforehand so that XR finds GOOD.0 once it is given an acceptable name.
    save(three_spins(), "GOOD");
    Session session("../O/EVIL\n" "\n" "GOOD\n" "\n" "\n");
    session.program.spins = three_spins();
    // A command may return or end by throwing HandedOver. Both are accepted, but a hand-over has
    // to name krv4.
    try {
      c.run(session.program);
    } catch (const HandedOver& handed_over) {
      EXPECT_EQ(handed_over.program, "krv4");
    }
    EXPECT_EQ(session.program.data_set_name, "GOOD");
    const std::string& screen = session.console.screen();
    // Searched for as one piece, so each refusal must be followed directly by the same question,
    // with nothing printed in between.
    const std::string asked = c.prompt + "../O/EVIL\n"
                              "../O/EVIL: a data-set name holds no \"/\": its files lie in the current folder\n" +
                              c.prompt + "\n" "the data-set name is empty\n" + c.prompt + "GOOD\n";
    EXPECT_NE(screen.find(asked), std::string::npos) << screen;
    EXPECT_TRUE(std::filesystem::is_empty("O"));
    // An empty name with the parameter file's extension would give ".0".
    EXPECT_FALSE(std::filesystem::exists(".0"));
  }
}

TEST(read_data_set, restores_what_was_saved) {
  TempFolder folder;
  const SpinSystem saved = save(three_spins(), "RT");

  // Read into a five-spin system: what lies beyond three spins keeps its old content.
  Session session("RT\n\n", kPausesWait);
  // A reference into the session, so the checks below see what the read did; `before` is a copy
  // and has to be taken ahead of the read.
  SpinSystem& spins = session.program.spins;
  spins = uncoupled_spins(5);
  spins.spectrometer_mhz = 90;
  for (int i = 1; i <= 5; ++i) {
    spins.shift_ppm[i] = -i;
    // Every cell gets its own value and the table is deliberately not symmetric, [1][2] = 102 but
    // [2][1] = 201. A read that filled only one half, or skipped the diagonal, would leave such a
    // value behind and fail.
    for (int j = 1; j <= 5; ++j) spins.coupling_hz[i][j] = 100 * i + j;
  }
  const SpinSystem before = spins;
  read_data_set(session.program);

  EXPECT_EQ(spins.spin_count, 3);
  EXPECT_EQ(spins.function_count, 8);
  EXPECT_EQ(spins.spectrometer_mhz, saved.spectrometer_mhz);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(spins.shift_ppm[i], saved.shift_ppm[i]) << "spin " << i;
    // This includes the diagonal, the shifts in Hz. EXPECT_DOUBLE_EQ allows a difference of a few
    // units in the last place, whereas the ppm values above must come back exactly.
    for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(spins.coupling_hz[i][j], saved.coupling_hz[i][j]) << i << "," << j;
  }
  for (int f = 1; f <= 8; ++f) {
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(spins.basis[f][s], saved.basis[f][s]) << f << "," << s;
  }
  // Sub-blocks count from 0 here, four of them for three spins. The file stores only their sizes,
  // so the read has to work out Fz itself: 1.5, .5, -.5, -1.5.
  for (int k = 0; k <= 3; ++k) {
    EXPECT_EQ(spins.block_size[k], saved.block_size[k]) << k;
    EXPECT_EQ(spins.block_fz[k], 1.5 - k) << k;
  }
  EXPECT_EQ(spins.shift_ppm[4], before.shift_ppm[4]);
  EXPECT_EQ(spins.coupling_hz[1][4], before.coupling_hz[1][4]);
  EXPECT_EQ(spins.coupling_hz[4][4], before.coupling_hz[4][4]);
  // Function 9 and sub-block 4 are the first entries past a three-spin system, and the five-spin
  // system had filled both.
  EXPECT_EQ(spins.basis[9], before.basis[9]);
  EXPECT_EQ(spins.block_size[4], before.block_size[4]);
  EXPECT_EQ(spins.block_fz[4], before.block_fz[4]);

  EXPECT_EQ(session.program.data_set_name, "RT");
  EXPECT_EQ(session.console.screen(),
            "\f\nReady to ready in previously stored parameters and basis functions.\n\n"
            "Enter data set name: RT\n\n"
            "Old data set now retrieved.\n\n"
            "Data set name:  RT\n"
            "Data file name:  RT.0\n"
            "\nHit <Return> to continue.\n");
}

/// A spin count followed by more well-formed values than any spin count needs: only the count
/// itself can be refused.
std::string spin_count_file(const char* spin_count) {
  std::string text = std::string(spin_count) + "\r\n";
  // Even nine spins would need only 1 + 18 + 36 + 512 * 9 + 10 = 4673 values after the count, so
  // running out of data cannot be the reason for a refusal.
  for (int line = 0; line < 5000; ++line) text += " .5 \r\n";
  return text;
}

TEST(read_data_set, damaged_file_fails_and_keeps_the_spin_system) {
  TempFolder folder;
  const SpinSystem good_spins = save(three_spins(), "GOOD");
  const std::size_t good_lines = lines_of("GOOD.0").size();
  ASSERT_EQ(good_lines, 2u + 6 + 3 + 24 + 4);
  // BAD.0 is GOOD.0 damaged, or a file of its own.
  const auto from_good = [] { std::filesystem::copy_file("GOOD.0", "BAD.0"); };
  using test::cut_after_line;
  using test::replace_line;
  // Each entry has a label, a step that makes BAD.0, and the exact message expected. 40000 fails
  // as an overflow while being read, before the 1..7 check. The size limit is 35, the largest
  // sub-block of seven spins, even though this file has three.
  const test::Damage cases[] = {
      {"missing", [] {}, "BAD.0: No such file or directory"},
      {"truncated in the basis table", [&] { from_good(); cut_after_line("BAD.0", 20); },
       "BAD.0: end of file before a value"},
      {"truncated after the spin count", [&] { from_good(); cut_after_line("BAD.0", 1); },
       "BAD.0: end of file before a value"},
      {"text where a number belongs", [&] { from_good(); replace_line("BAD.0", 4, "abc"); }, "BAD.0: not a number: abc"},
      {"spin count 9", [] { write_file("BAD.0", spin_count_file(" 9 ")); }, "BAD.0: spin count 9 outside 1..7"},
      {"spin count 8", [] { write_file("BAD.0", spin_count_file(" 8 ")); }, "BAD.0: spin count 8 outside 1..7"},
      {"spin count 0", [] { write_file("BAD.0", spin_count_file(" 0 ")); }, "BAD.0: spin count 0 outside 1..7"},
      {"spin count -1", [] { write_file("BAD.0", spin_count_file("-1 ")); }, "BAD.0: spin count -1 outside 1..7"},
      {"spin count beyond 16 bits", [] { write_file("BAD.0", spin_count_file(" 40000 ")); }, "BAD.0: overflow: 40000"},
      {"block sizes beyond the basis table", [&] { from_good(); replace_line("BAD.0", good_lines - 1, " 200 "); },
       "BAD.0: sub-block size 200 is not a whole number from 0 to 35"},
      {"negative block size", [&] { from_good(); replace_line("BAD.0", good_lines - 2, "-1 "); },
       "BAD.0: sub-block size-1 is not a whole number from 0 to 35"},
  };
  for (const test::Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // copy_file refuses to overwrite an existing target, and the "missing" case needs the file
    // gone. Removing a file that does not exist is no error, so the first round passes too.
    std::filesystem::remove("BAD.0");
    c.apply();
    // The session starts as GOOD so that the change of name can be seen. No return follows for a
    // pause, since the failure comes first.
    Session session("BAD\n", {.pause_flag = 0, .data_set = "GOOD"});
    session.program.spins = good_spins;
    try {
      read_data_set(session.program);
      ADD_FAILURE() << "no Failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), c.reason);
    }
    // Bad sub-block sizes stand at the very end of the file, so this holds only if the whole file
    // is read and checked before the spin system is touched. The data-set name does change, even
    // though the read fails.
    EXPECT_TRUE(same(session.program.spins, good_spins));
    EXPECT_EQ(session.program.data_set_name, "BAD");
  }
}

TEST(read_data_set, failure_in_the_command_loop_runs_the_error_trap) {
  TempFolder folder;
  write_file("BAD.0", " 9 \r\n 100 \r\n");
  // Two-letter commands are taken without a return. After the bad name, the empty line answers the
  // pause of the error trap, and QT then shows that the loop still takes commands.
  Session session("XR" "BAD\n" "\n" "QT", kPausesWait);
  session.program.spins = three_spins();
  const SpinSystem before = session.program.spins;
  const std::string err = test::stderr_of([&] { run_krv1(session.program); });
  test::expect_error_trap(session.console.screen(), err,
                          {.trap = test::kKrv1Trap,
                           .reason = "BAD.0: spin count 9 outside 1..7",
                           .pause_waits = true,
                           .before = "Enter data set name: BAD\n",
                           .after = kKrv1Prompt + "QT\n" + kKrv1End});
  EXPECT_TRUE(same(session.program.spins, before));
  EXPECT_EQ(session.program.data_set_name, "BAD");
}

}  // namespace
}  // namespace krv::setup
