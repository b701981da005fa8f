// robustness_test.cpp -- every program of the suite, as built, against missing data files, damaged
// data files and writes that fail: each ends in its error trap and goes on where the trap resumes,
// with no crash, no hang, no sanitizer report (the sanitizer build runs these same programs
// sanitized) and no infinity or NaN in any file it writes.
//
// One runner for all three tables: a fresh folder, the files of the case, scratch.nmr, the program
// started with its scripted input and a time limit, then the checks of expect_robust_run() and
// of the files the run left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "data_file.h"
#include "failure.h"
#include "handover.h"
#include "test_support.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

constexpr double kTimeoutSeconds = 15;

// ---- the programs: whose trap, where it resumes, how the program ends --------------------------

struct ProgramEnd {
  std::string name;
  const ErrorTrapText& trap;
  std::string resumes;      // what the screen shows right after the trap's pause
  std::string quit;         // the input that ends the program at its prompt
  std::string last_screen;  // what the screen ends with then
};

const std::string kKrv4Banner = "\f\nDisplay routine for frequencies and intensities.\n";
const ProgramEnd kKrv1{"krv1", kKrv1Trap, kKrv1Prompt, "QT", kKrv1End};
// KRV2 and KRV3 hand over to KRV1, which clears its start-up screen before its first prompt.
const ProgramEnd kKrv2{"krv2", kKrv2Trap, "\f" + kKrv1Prompt, "QT", kKrv1End};
const ProgramEnd kKrv3{"krv3", kKrv3Trap, "\f" + kKrv1Prompt, "QT", kKrv1End};
const ProgramEnd kKrv4{"krv4", kKrv4Trap, kKrv4Banner, "Q", "\f\nReturning control to system.\n\n"};
const ProgramEnd kKrv5{"krv5", kKrv5Trap, "\f\nEnter command ('ME' for menu): ", "QT",
                       "\f\nEnd of run.  Returning control to system.\n"};
const ProgramEnd kKrv6{"krv6", kKrv6Trap, "\f\nEnter command ('ME' for menu):  ", "QT",
                       "\f\nEnd of run.  Exiting to system.\n"};
const ProgramEnd* const kPrograms[] = {&kKrv1, &kKrv2, &kKrv3, &kKrv4, &kKrv5, &kKrv6};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

/// What a run must show.
struct Expectation {
  const ProgramEnd* trapped = nullptr;  // whose trap runs; none: no trap at all
  int traps = 1;                        // how often
  bool pause_waits = false;             // the trap's pause waits (pause flag 0)
  std::string goes_on{};                // shown when no trap runs (or before a later program's trap)
  std::string not_shown{};              // what the interrupted command would have shown
  const ProgramEnd* ends = nullptr;     // the program the run ends in
};

/// No crash, no signal, no sanitizer report; the trap's text, then where it resumes; the reason on
/// standard error; and the last screen of a program that quit at its prompt.
void expect_robust_run(const ProcessResult& run, const Expectation& expected) {
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string& out = run.out;
  if (!expected.goes_on.empty()) {
    EXPECT_NE(out.find(expected.goes_on), std::string::npos) << out;
  }
  if (!expected.not_shown.empty()) {
    EXPECT_EQ(out.find(expected.not_shown), std::string::npos) << out;
  }
  if (expected.trapped) {
    const ProgramEnd& program = *expected.trapped;
    EXPECT_EQ(count_of(out, program.trap.lines.front()), static_cast<std::size_t>(expected.traps)) << out;
    EXPECT_NE(out.find(program.trap.screen(expected.pause_waits) + program.resumes), std::string::npos) << out;
    EXPECT_EQ(count_of(run.err, "\n"), static_cast<std::size_t>(expected.traps)) << run.err;
    EXPECT_EQ(count_of("\n" + run.err, "\n" + program.name + ": "), static_cast<std::size_t>(expected.traps))
        << run.err;
  } else {
    for (const ProgramEnd* program : kPrograms) {
      EXPECT_EQ(out.find(program->trap.lines.front()), std::string::npos) << out;
    }
    EXPECT_EQ(run.err, "");
  }
  if (expected.ends) {
    EXPECT_TRUE(out.ends_with(expected.ends->last_screen)) << out;
  }
}

// ---- the folder before and after a run -----------------------------------------------------------

/// Every entry of the current folder: a file's bytes, or a symbolic link's target.
std::map<std::string, std::string> folder_entries() {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    entries[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : read_file(entry.path());
  }
  return entries;
}

/// Every data file a run wrote (new or changed since `before`) holds only numbers of the general
/// form, none of them an infinity or a NaN; scratch.nmr is a hand-over file. Pictures and the
/// printer's output are not data files.
void expect_written_files_hold_numbers(const std::map<std::string, std::string>& before) {
  for (const auto& [name, bytes] : folder_entries()) {
    const auto old = before.find(name);
    if (old != before.end() && old->second == bytes) continue;
    if (name.ends_with(".png") || name == "printer.prn") continue;
    SCOPED_TRACE(name);
    try {
      if (name == kHandoverFile) {
        read_handover();
        continue;
      }
      DataReader reader(name);
      while (!reader.at_end()) reader.read_number();  // the general form has no text for INF or NaN
    } catch (const Failure& failure) {
      ADD_FAILURE() << "written file " << name << ": " << failure.what();
    }
  }
}

void write_files(const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) write_file(name, bytes);
}

// ---- a calculated data set, made once by the programs themselves -------------------------------------

/// The files of the three-spin data set TEST: as HA leaves them (Hamiltonian content), and after
/// KRV2 and KRV3 (result content, line file).
struct DataSetFiles {
  std::map<std::string, std::string> hamiltonian;
  std::map<std::string, std::string> calculated;
};

std::map<std::string, std::string> files_of_test() {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : folder_entries()) {
    if (name.starts_with("TEST.")) files[name] = bytes;
  }
  return files;
}

const DataSetFiles& data_set_files() {
  static const DataSetFiles files = [] {
    DataSetFiles made;
    TempFolder folder;
    // KRV1: three spins at 100 MHz, 1, 1.1 and 3.4 ppm, J = 12, 5 and -3 Hz; the generated basis;
    // XS as TEST; HA; each command's pause.
    write_handover(Handover{0, 0, "null"});
    const ProcessResult setup =
        run_suite("krv1", "NS3\n\nFR100\n\nSH1\n1.1\n3.4\n\nJJ12\n5\n-3\n\nBAY\nN" "XSTEST\n\n" "HAY\n" "QT");
    EXPECT_EQ(setup.exit_status, 0) << setup.err;
    made.hamiltonian = files_of_test();
    // KRV2 and KRV3 with pauses suppressed, then KRV4's Q.
    write_handover(Handover{1, 0, "TEST"});
    const ProcessResult calculation = run_suite("krv2", "Q");
    EXPECT_EQ(calculation.exit_status, 0) << calculation.err;
    made.calculated = files_of_test();
    EXPECT_EQ(made.hamiltonian.size(), 6u);
    EXPECT_EQ(made.calculated.size(), 7u);
    EXPECT_EQ(lines_of("TEST.lin").size(), 45u);
    return made;
  }();
  return files;
}

// ---- 1. no files at all ------------------------------------------------------------------------------

struct MissingFilesCase {
  const char* what;
  const ProgramEnd& program;  // started directly
  std::int16_t auto_read_flag;
  std::string input;          // the whole input, pauses (all waiting) and quitting included
  const ProgramEnd* trapped;  // none: the command reads no file here and goes on
  const ProgramEnd& ends;
  std::string goes_on{};
};

// Every program in a folder whose scratch.nmr names the data set NONE, which has no files, and
// every command that reads a file, with pauses active. "\n" answers a pause.
const std::vector<MissingFilesCase> kMissingFilesCases = {
    {"KRV1 XR", kKrv1, 0, "XRNONE\n" "\n" "QT", &kKrv1, kKrv1},
    {"KRV1 HD", kKrv1, 0, "HD" "Y" "N" "\n" "1\n" "\n" "QT", &kKrv1, kKrv1},
    // The hand-offs: the next program finds the files missing.
    {"KRV1 XC, KRV2", kKrv1, 0, "XC" "YY" "\n" "\n" "QT", &kKrv2, kKrv1},
    {"KRV1 OL, KRV4 auto-read", kKrv1, 0, "AR" "Y" "\n" "OL" "NONE\n" "\n" "\n" "\n" "\n" "Q", &kKrv4, kKrv4},
    {"KRV1 PL, KRV5 auto-read", kKrv1, 0, "AR" "Y" "\n" "PL" "Y" "\n" "\n" "QT", &kKrv5, kKrv5},
    {"KRV1 EN, KRV6 auto-read", kKrv1, 0, "AR" "Y" "\n" "EN" "\n" "\n" "QT", &kKrv6, kKrv6},
    {"KRV2", kKrv2, 0, "\n" "\n" "QT", &kKrv2, kKrv1},
    {"KRV3", kKrv3, 0, "\n" "QT", &kKrv3, kKrv1},
    // KRV4: the banner's pause first; after the trap the banner again, without a second load.
    {"KRV4 auto-read", kKrv4, 1, "\n" "\n" "\n" "Q", &kKrv4, kKrv4},
    {"KRV4 R", kKrv4, 0, "\n" "R" "N" "\n" "\n" "Q", &kKrv4, kKrv4},
    {"KRV4 V", kKrv4, 0, "\n" "V" "N" "1\n" "\n" "\n" "Q", &kKrv4, kKrv4},
    // Before any load the transition count is 0: U opens no file.
    {"KRV4 U", kKrv4, 0, "\n" "U" "\n" "\n" "Q", nullptr, kKrv4, "Retrieving NONE.lin\n\nRetrieval completed.\n"},
    // KRV5: the greeting's pause first. Before any load the plot limits are both 0: every plot and
    // limit command divides by zero.
    {"KRV5 auto-read", kKrv5, 1, "\n" "\n" "QT", &kKrv5, kKrv5},
    {"KRV5 RD", kKrv5, 0, "\n" "RD" "N" "\n" "QT", &kKrv5, kKrv5},
    {"KRV5 SP", kKrv5, 0, "\n" "SP" "\n" "QT", &kKrv5, kKrv5},
    {"KRV5 LP", kKrv5, 0, "\n" "LP" "\n" "\n" "QT", &kKrv5, kKrv5},
    {"KRV5 NH", kKrv5, 0, "\n" "NH" "\n" "\n" "QT", &kKrv5, kKrv5},
    {"KRV5 HF", kKrv5, 0, "\n" "HF" "\n" "QT", &kKrv5, kKrv5},
    {"KRV5 LF", kKrv5, 0, "\n" "LF" "\n" "QT", &kKrv5, kKrv5},
    // The answer to "Has the spectrum been plotted?" is taken on trust: 1024 zero points.
    {"KRV5 FT", kKrv5, 0, "\n" "FT" "Y" "NONE.fft\n" "\n" "QT", nullptr, kKrv5,
     "Plot now stored for use by FFT program."},
    // KRV6: the greeting's pause first. Without levels the diagrams divide by zero.
    {"KRV6 auto-read", kKrv6, 1, "\n" "\n" "QT", &kKrv6, kKrv6},
    {"KRV6 RD", kKrv6, 0, "\n" "RD" "N" "\n" "QT", &kKrv6, kKrv6},
    {"KRV6 EN", kKrv6, 0, "\n" "EN" "\n" "\n" "QT", &kKrv6, kKrv6},
    {"KRV6 FZ", kKrv6, 0, "\n" "FZ" "\n" "\n" "QT", &kKrv6, kKrv6},
};

TEST(robustness, every_program_and_every_reading_command_without_files) {
  const auto started = std::chrono::steady_clock::now();
  for (const MissingFilesCase& c : kMissingFilesCases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_handover(Handover{0, c.auto_read_flag, "NONE"});
    const auto before = folder_entries();
    const ProcessResult run = run_suite(c.program.name, c.input, kTimeoutSeconds);
    expect_robust_run(run, {.trapped = c.trapped, .pause_waits = true, .goes_on = c.goes_on, .ends = &c.ends});
    expect_written_files_hold_numbers(before);
  }
  std::cout << kMissingFilesCases.size() << " runs in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
}

// ---- 2. damaged files --------------------------------------------------------------------------------

/// A command that reads data files, and what it shows when its files read well. Pauses are
/// suppressed (pause flag 1) except in KRV1, which always starts with pauses active.
struct Reader {
  const char* what;
  const ProgramEnd& program;  // started directly
  bool single_precision;
  bool from_hamiltonian;      // starts with the data set as HA leaves it
  std::string (*reading)(const std::string& sub_block);  // the input up to the read
  std::string after_read;     // the input when the files read well
  std::string goes_on;        // what the screen then shows
  const ProgramEnd& ends;     // where the run then ends
};

const Reader kXR{"KRV1 XR", kKrv1, false, false, [](const std::string&) { return std::string("XRTEST\n"); },
                 "\n", "Old data set now retrieved.", kKrv1};
// HD needs the spin system in memory: XR first. One page per sub-block of 3 functions or fewer.
const Reader kHD{"KRV1 HD", kKrv1, false, true,
                 [](const std::string& k) { return "XRTEST\n" "\n" "HD" "Y" "N" "\n" + k + "\n"; },
                 "\n" "\n" "\n", "Routine completed.", kKrv1};
const Reader kKrv2Run{"KRV2", kKrv2, false, true, [](const std::string&) { return std::string(); }, "",
                      "Storage of eigenvalues and eigenvectors completed.", kKrv4};
const Reader kKrv3Run{"KRV3", kKrv3, false, false, [](const std::string&) { return std::string(); }, "",
                      "transitions calculated and listed.", kKrv4};
// After a good load the lines are listed, which uses every value loaded.
const Reader kR{"KRV4 R", kKrv4, true, false, [](const std::string&) { return std::string("RN"); }, "LN",
                "Reading from disk completed.", kKrv4};
const Reader kV{"KRV4 V", kKrv4, true, false, [](const std::string& k) { return "RN" "VN" + k + "\n"; }, "\n",
                "E-vals:", kKrv4};
// After a good load both plots and the dump, which must hold no infinity.
const Reader kRD5{"KRV5 RD", kKrv5, true, false, [](const std::string&) { return std::string("RDN"); },
                  "SP " "LP\n " "FTYTEST.fft\n", "Spectrum lines now loaded.", kKrv5};
const Reader kRD6{"KRV6 RD", kKrv6, true, false, [](const std::string&) { return std::string("RDN"); },
                  "TRY" "EN " "FZ ", "Preliminary reading finished.", kKrv6};

enum class Damage { cut, text, huge, nan };

/// A file damaged on purpose: cut to its first `line` lines, or line `line` (from 1) replaced.
struct FileDamage {
  Damage kind;
  std::size_t line;
};

FileDamage cut(std::size_t lines) { return {Damage::cut, lines}; }
FileDamage text(std::size_t line) { return {Damage::text, line}; }
FileDamage huge(std::size_t line) { return {Damage::huge, line}; }
FileDamage nan(std::size_t line) { return {Damage::nan, line}; }

std::string describe(const FileDamage& damage) {
  switch (damage.kind) {
    case Damage::cut: return "cut to " + std::to_string(damage.line) + " lines";
    case Damage::text: return "line " + std::to_string(damage.line) + " as text";
    case Damage::huge: return "line " + std::to_string(damage.line) + " huge";
    case Damage::nan: return "line " + std::to_string(damage.line) + " NaN";
  }
  return "";
}

/// The file with its damage; a huge number is one beyond the reader's precision or just inside it.
std::string damaged(const std::string& bytes, const FileDamage& damage, bool single_precision) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_LE(damage.line, lines.size());
  if (damage.kind == Damage::cut) {
    lines.resize(damage.line);
  } else {
    const char* replacement = damage.kind == Damage::text ? "ABC"
                              : damage.kind == Damage::nan ? "NaN"
                              : single_precision           ? "1E+39"
                                                           : "1D+308";
    lines.at(damage.line - 1) = replacement;
  }
  std::string result;
  for (const std::string& line : lines) result += line + "\r\n";
  return result;
}

/// trap: the reader's program ends in its trap. goes_on: the value is legitimately read and
/// harmless, or not read at all. krv3_trap: KRV2 does not read the file and goes on, KRV3 reads it
/// and ends in its trap.
enum class Outcome { trap, goes_on, krv3_trap };
constexpr Outcome T = Outcome::trap;
constexpr Outcome G = Outcome::goes_on;

struct ReadOutcome {
  const Reader& reader;
  Outcome outcome;
};

struct DamageCase {
  const char* file;  // of the data set TEST
  FileDamage damage;
  std::vector<ReadOutcome> readers;
};

// The three-spin data set TEST:
//   .0    39 lines: NS, MHz, 3 x (ppm, Hz), 3 couplings, 8 x 3 basis values (lines 12..35), 4 sizes
//   .inf  10 lines: NS, NF, 4 sub-block sizes (lines 3..6), 4 Fz values (lines 7..10)
//   .1 .4 2 lines: the size 1 and the one element (eigenvalue)
//   .2 .3 Hamiltonian: size 3, 3 diagonal, 3 off-diagonal elements (7 lines);
//         result: size 3, 3 eigenvalues (lines 2..4), 9 eigenvector components (13 lines)
//   .lin  45 lines: 15 x (transition code, frequency, intensity)
// What each reader reads: KRV1 XR and KRV3 all of the parameter file, KRV4 it up to the basis, KRV5
// its first two values; KRV2 and KRV4 all of the info file, KRV5 and KRV6 it up to the sizes;
// KRV1 HD and KRV2 the Hamiltonian content; KRV3 and KRV4 V all of the result content, KRV6 the
// size and the eigenvalues; KRV4, KRV5 and KRV6 all of the line file. A value the double-precision
// programs store without computing with it may be huge; in single precision 1E+39 overflows.
const std::vector<DamageCase> kDamageCases = {
    // ---- parameter file
    {".0", cut(0), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, T}}},
    {".0", cut(1), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, T}}},
    {".0", cut(2), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, G}}},
    {".0", cut(35), {{kXR, T}, {kKrv3Run, T}, {kR, G}, {kRD5, G}}},
    {".0", cut(38), {{kXR, T}, {kKrv3Run, T}, {kR, G}, {kRD5, G}}},
    {".0", text(1), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, T}}},
    {".0", text(2), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, T}}},
    {".0", text(9), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, G}}},
    {".0", text(39), {{kXR, T}, {kKrv3Run, T}, {kR, G}, {kRD5, G}}},
    {".0", nan(3), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, G}}},
    {".0", nan(20), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, G}}},
    // A spin count or a sub-block size beyond every capacity is refused.
    {".0", huge(1), {{kXR, T}, {kKrv3Run, T}, {kR, T}, {kRD5, T}}},
    {".0", huge(36), {{kXR, T}, {kKrv3Run, T}, {kR, G}, {kRD5, G}}},
    // XR stores the frequency and a shift; KRV3 reads them and does not use them.
    {".0", huge(2), {{kXR, G}, {kKrv3Run, G}, {kR, T}, {kRD5, T}}},
    {".0", huge(3), {{kXR, G}, {kKrv3Run, G}, {kR, T}, {kRD5, G}}},
    {".0", huge(10), {{kXR, G}, {kKrv3Run, G}, {kR, T}, {kRD5, G}}},
    // ---- info file
    {".inf", cut(0), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", cut(1), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", cut(4), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", cut(6), {{kKrv2Run, T}, {kR, T}, {kRD5, G}, {kRD6, G}}},
    {".inf", cut(9), {{kKrv2Run, T}, {kR, T}, {kRD5, G}, {kRD6, G}}},
    {".inf", text(1), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", text(2), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", text(4), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", nan(6), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", nan(8), {{kKrv2Run, T}, {kR, T}, {kRD5, G}, {kRD6, G}}},
    {".inf", huge(1), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", huge(2), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    {".inf", huge(3), {{kKrv2Run, T}, {kR, T}, {kRD5, T}, {kRD6, T}}},
    // An Fz value is only shown by KRV2 (that of sub-block 2) or not used at all.
    {".inf", huge(8), {{kKrv2Run, G}, {kR, T}, {kRD5, G}, {kRD6, G}}},
    {".inf", huge(10), {{kKrv2Run, G}, {kR, T}, {kRD5, G}, {kRD6, G}}},
    // ---- sub-block files of one function: KRV2 leaves them to KRV3
    {".1", cut(0), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".1", cut(1), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".1", text(1), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".1", nan(2), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".1", huge(1), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    // HD shows an element too wide for its mask with a "%"; KRV3's frequencies stay finite.
    {".1", huge(2), {{kHD, G}, {kKrv2Run, G}, {kKrv3Run, G}, {kV, T}, {kRD6, T}}},
    {".4", cut(1), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".4", text(2), {{kHD, T}, {kKrv2Run, Outcome::krv3_trap}, {kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    // ---- sub-block files of three functions, Hamiltonian content
    {".2", cut(0), {{kHD, T}, {kKrv2Run, T}}},
    {".2", cut(1), {{kHD, T}, {kKrv2Run, T}}},
    {".2", cut(4), {{kHD, T}, {kKrv2Run, T}}},
    {".2", cut(6), {{kHD, T}, {kKrv2Run, T}}},
    {".2", text(1), {{kHD, T}, {kKrv2Run, T}}},
    {".2", text(7), {{kHD, T}, {kKrv2Run, T}}},
    {".2", nan(3), {{kHD, T}, {kKrv2Run, T}}},
    {".2", huge(1), {{kHD, T}, {kKrv2Run, T}}},
    // A huge element is shown. On the diagonal it is an eigenvalue of its own, and the solver
    // finds it and the others without overflow; off the diagonal the solver overflows.
    {".2", huge(2), {{kHD, G}, {kKrv2Run, G}}},
    {".2", huge(6), {{kHD, G}, {kKrv2Run, T}}},
    {".3", cut(5), {{kHD, T}, {kKrv2Run, T}}},
    {".3", nan(7), {{kHD, T}, {kKrv2Run, T}}},
    // ---- the same files, result content
    {".2", cut(0), {{kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".2", cut(1), {{kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".2", cut(4), {{kKrv3Run, T}, {kV, T}, {kRD6, G}}},
    {".2", cut(12), {{kKrv3Run, T}, {kV, T}, {kRD6, G}}},
    {".2", text(1), {{kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".2", text(3), {{kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    {".2", nan(13), {{kKrv3Run, T}, {kV, T}, {kRD6, G}}},
    {".2", huge(1), {{kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    // A huge eigenvalue gives finite frequencies; a huge eigenvector component overflows the
    // intensity.
    {".2", huge(2), {{kKrv3Run, G}, {kV, T}, {kRD6, T}}},
    {".2", huge(5), {{kKrv3Run, T}, {kV, T}, {kRD6, G}}},
    {".3", cut(8), {{kKrv3Run, T}, {kV, T}, {kRD6, G}}},
    {".3", text(4), {{kKrv3Run, T}, {kV, T}, {kRD6, T}}},
    // ---- line file
    {".lin", cut(0), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", cut(1), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", cut(22), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", cut(44), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", text(1), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", text(2), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", nan(45), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    {".lin", huge(1), {{kR, T}, {kRD5, T}, {kRD6, T}}},
    // KRV6 reads the line file in double precision and does not use the frequency.
    {".lin", huge(2), {{kR, T}, {kRD5, T}, {kRD6, G}}},
    {".lin", huge(3), {{kR, T}, {kRD5, T}, {kRD6, T}}},
};

/// The sub-block number of a sub-block file's extension, as V and HD are asked for it.
std::string sub_block_of(const std::string& file) {
  const std::string number = file.substr(1);
  return number.find_first_not_of("0123456789") == std::string::npos ? number : "1";
}

TEST(robustness, every_data_file_damaged_for_every_program_that_reads_it) {
  const DataSetFiles& data_set = data_set_files();
  ASSERT_FALSE(HasFailure());
  const auto started = std::chrono::steady_clock::now();
  int runs = 0;
  for (const DamageCase& c : kDamageCases) {
    for (const auto& [reader, outcome] : c.readers) {
      SCOPED_TRACE(std::string("TEST") + c.file + " " + describe(c.damage) + ", " + reader.what);
      TempFolder folder;
      std::map<std::string, std::string> files = reader.from_hamiltonian ? data_set.hamiltonian : data_set.calculated;
      const std::string name = std::string("TEST") + c.file;
      files[name] = damaged(files.at(name), c.damage, reader.single_precision);
      write_files(files);
      write_handover(Handover{1, 0, "TEST"});  // pauses suppressed, except in KRV1
      const auto before = folder_entries();

      // KRV1's trap pauses; KRV2 and KRV3 hand over to KRV1 from theirs.
      const bool pauses = &reader.program == &kKrv1;
      std::string input = reader.reading(sub_block_of(c.file));
      Expectation expected{.pause_waits = pauses};
      if (outcome == Outcome::goes_on) {
        input += reader.after_read + reader.ends.quit;
        expected.goes_on = reader.goes_on;
        expected.ends = &reader.ends;
      } else {
        if (pauses) input += "\n";  // the trap's pause
        expected.trapped = outcome == Outcome::krv3_trap ? &kKrv3 : &reader.program;
        expected.not_shown = outcome == Outcome::krv3_trap ? kKrv3Run.goes_on : reader.goes_on;
        if (outcome == Outcome::krv3_trap) expected.goes_on = reader.goes_on;
        expected.ends = expected.trapped == &kKrv2 || expected.trapped == &kKrv3 ? &kKrv1 : &reader.program;
        input += expected.ends->quit;
      }
      const ProcessResult run = run_suite(reader.program.name, input, kTimeoutSeconds);
      expect_robust_run(run, expected);
      expect_written_files_hold_numbers(before);
      ++runs;
    }
  }
  std::cout << runs << " runs in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
}

// ---- 3. writes that fail ------------------------------------------------------------------------------

enum class Fault { file_size_limit, write_protected, full_device };

const char* describe(Fault fault) {
  switch (fault) {
    case Fault::file_size_limit: return "file-size limit";
    case Fault::write_protected: return "write-protected file";
    case Fault::full_device: return "printer on a full device";
  }
  return "";
}

/// What the system reports for each fault.
int error_of(Fault fault) {
  switch (fault) {
    case Fault::file_size_limit: return EFBIG;
    case Fault::write_protected: return EACCES;
    case Fault::full_device: return ENOSPC;
  }
  return 0;
}

/// A size limit below that of every file the suite writes, and of the printer's earlier output.
constexpr unsigned long kFileSizeLimit = 10;
const std::string kEarlierPrinterOutput = "earlier printer output\r\n";

constexpr Fault kFileFaults[] = {Fault::file_size_limit, Fault::write_protected};
constexpr Fault kPrinterFaults[] = {Fault::file_size_limit, Fault::write_protected, Fault::full_device};
constexpr Fault kProtectedOnly[] = {Fault::write_protected};

/// A command that writes, in a folder holding the calculated data set TEST, earlier pictures and
/// an earlier FFT dump, scratch.nmr (pauses suppressed except in KRV1) and earlier printer output.
struct WriterCase {
  const char* what;
  const ProgramEnd& program;  // started directly
  std::string input;          // the whole input: up to the failing write, the trap's pause, quitting
  const ProgramEnd& trapped;
  const ProgramEnd& ends;
  std::vector<std::string> targets;  // write-protected for that fault (printer.prn: the printer)
  std::span<const Fault> faults = kFileFaults;
  int traps = 1;
  bool from_hamiltonian = false;
  std::vector<std::string> rewritten{};  // written whole before the protected target fails
};

const std::vector<std::string> kSubBlockFiles = {"TEST.1", "TEST.2", "TEST.3", "TEST.4"};
const std::vector<std::string> kHandover = {std::string(kHandoverFile)};
const std::vector<std::string> kPrinter = {"printer.prn"};

const std::vector<WriterCase> kWriterCases = {
    // ---- KRV1: the data set, the hand-over file, the printer (its trap's pause always waits)
    {"KRV1 XS", kKrv1, "XRTEST\n" "\n" "XSTEST\n" "\n" "QT", kKrv1, kKrv1, {"TEST.0"}},
    {"KRV1 HA, sub-block files", kKrv1, "XRTEST\n" "\n" "HAY" "\n" "QT", kKrv1, kKrv1,
     {"TEST.1", "TEST.2", "TEST.3", "TEST.4", "TEST.inf"}},
    {"KRV1 HA, info file", kKrv1, "XRTEST\n" "\n" "HAY" "\n" "QT", kKrv1, kKrv1, {"TEST.inf"}, kProtectedOnly, 1,
     false, kSubBlockFiles},
    {"KRV1 XC", kKrv1, "XC" "YY" "\n" "QT", kKrv1, kKrv1, kHandover},
    {"KRV1 OL", kKrv1, "OL" "TEST\n" "\n" "\n" "QT", kKrv1, kKrv1, kHandover},
    {"KRV1 PL", kKrv1, "PL" "Y" "\n" "QT", kKrv1, kKrv1, kHandover},
    {"KRV1 EN", kKrv1, "EN" "\n" "QT", kKrv1, kKrv1, kHandover},
    {"KRV1 IP", kKrv1, "IP" "\n" "\n" "QT", kKrv1, kKrv1, kPrinter, kPrinterFaults},
    {"KRV1 FF", kKrv1, "FF" "\n" "QT", kKrv1, kKrv1, kPrinter, kPrinterFaults},
    {"KRV1 XD printed", kKrv1, "XRTEST\n" "\n" "XD" "Y" "\n" "QT", kKrv1, kKrv1, kPrinter, kPrinterFaults},
    // XB prints while the printed-output flag of the last question (XD's) is 1.
    {"KRV1 XB printed", kKrv1, "XRTEST\n" "\n" "XD" "Y" "\n" "XB" "\n" "QT", kKrv1, kKrv1, kPrinter, kPrinterFaults, 2},
    {"KRV1 HD printed", kKrv1, "XRTEST\n" "\n" "HD" "YY" "\n" "QT", kKrv1, kKrv1, kPrinter, kPrinterFaults},
    // ---- KRV2 and KRV3: their trap hands over to KRV1
    {"KRV2", kKrv2, "QT", kKrv2, kKrv1, {"TEST.3"}, kFileFaults, 1, true, {"TEST.2"}},
    {"KRV2 to KRV3", kKrv2, "QT", kKrv2, kKrv1, kHandover, kProtectedOnly, 1, true, {"TEST.2", "TEST.3"}},
    {"KRV3", kKrv3, "QT", kKrv3, kKrv1, {"TEST.lin"}},
    {"KRV3 to KRV4", kKrv3, "QT", kKrv3, kKrv1, kHandover, kProtectedOnly, 1, false, {"TEST.lin"}},
    // ---- KRV4: its trap resumes at the banner
    {"KRV4 S", kKrv4, "RN" "SYY" "Q", kKrv4, kKrv4, {"TEST.lin"}},
    {"KRV4 E", kKrv4, "E" "Q", kKrv4, kKrv4, kHandover},
    {"KRV4 P", kKrv4, "P" "Q", kKrv4, kKrv4, kHandover},
    {"KRV4 W", kKrv4, "W" "Q", kKrv4, kKrv4, kHandover},
    {"KRV4 L printed", kKrv4, "RN" "LY" "Q", kKrv4, kKrv4, kPrinter, kPrinterFaults},
    {"KRV4 D printed", kKrv4, "RN" "DY" "Q", kKrv4, kKrv4, kPrinter, kPrinterFaults},
    {"KRV4 V printed", kKrv4, "RN" "VY" "Q", kKrv4, kKrv4, kPrinter, kPrinterFaults},
    {"KRV4 Z", kKrv4, "Z" "Q", kKrv4, kKrv4, kPrinter, kPrinterFaults},
    // ---- KRV5: the dump, the pictures (written before the key is awaited), the hand-overs
    {"KRV5 FT", kKrv5, "RDN" "FTY" "TEST.fft\n" "QT", kKrv5, kKrv5, {"TEST.fft"}},
    {"KRV5 SP", kKrv5, "RDN" "SP" "QT", kKrv5, kKrv5, {"TEST.sp.png"}},
    {"KRV5 LP", kKrv5, "RDN" "LP" "\n" "QT", kKrv5, kKrv5, {"TEST.lp.png"}},
    // LP fills the spectrum buffer before its picture fails; NH then replots it.
    {"KRV5 NH", kKrv5, "RDN" "LP" "\n" "NH" "\n" "QT", kKrv5, kKrv5, {"TEST.lp.png", "TEST.nh.png"}, kFileFaults, 2},
    {"KRV5 EP", kKrv5, "EP" "QT", kKrv5, kKrv5, kHandover},
    {"KRV5 QE", kKrv5, "QE" "QT", kKrv5, kKrv5, kHandover},
    {"KRV5 QL", kKrv5, "QL" "QT", kKrv5, kKrv5, kHandover},
    {"KRV5 QM", kKrv5, "QM" "QT", kKrv5, kKrv5, kHandover},
    {"KRV5 FF", kKrv5, "FF" "QT", kKrv5, kKrv5, kPrinter, kPrinterFaults},
    // ---- KRV6
    {"KRV6 EN", kKrv6, "RDN" "EN" "QT", kKrv6, kKrv6, {"TEST.en.png"}},
    {"KRV6 FZ", kKrv6, "RDN" "FZ" "QT", kKrv6, kKrv6, {"TEST.fz.png"}},
    {"KRV6 QL", kKrv6, "QL" "QT", kKrv6, kKrv6, kHandover},
    {"KRV6 QP", kKrv6, "QP" "QT", kKrv6, kKrv6, kHandover},
    {"KRV6 QM", kKrv6, "QM" "QT", kKrv6, kKrv6, kHandover},
    {"KRV6 FF", kKrv6, "FF" "QT", kKrv6, kKrv6, kPrinter, kPrinterFaults},
};

/// The folder and everything in it given to the ordinary user, the targets made read-only.
void protect(const std::vector<std::string>& targets) {
  const unsigned user = ordinary_user_id();
  ASSERT_EQ(::chown(".", user, static_cast<gid_t>(-1)), 0);
  for (const auto& [name, bytes] : folder_entries()) ASSERT_EQ(::chown(name.c_str(), user, static_cast<gid_t>(-1)), 0);
  for (const std::string& target : targets) ASSERT_EQ(::chmod(target.c_str(), 0444), 0) << target;
}

TEST(robustness, every_writer_with_a_write_that_fails) {
  const DataSetFiles& data_set = data_set_files();
  ASSERT_FALSE(HasFailure());
  const bool ordinary_user = can_run_as_ordinary_user();
  if (!ordinary_user) std::cout << "write protection not tried: cannot run the programs as an ordinary user\n";
  const auto started = std::chrono::steady_clock::now();
  int runs = 0;
  for (const WriterCase& c : kWriterCases) {
    for (const Fault fault : c.faults) {
      if (fault == Fault::write_protected && !ordinary_user) continue;
      SCOPED_TRACE(std::string(c.what) + ", " + describe(fault));
      TempFolder folder;
      write_files(c.from_hamiltonian ? data_set.hamiltonian : data_set.calculated);
      for (const char* picture : {"TEST.sp.png", "TEST.lp.png", "TEST.nh.png", "TEST.en.png", "TEST.fz.png"}) {
        write_file(picture, "earlier picture");
      }
      write_file("TEST.fft", " 10 \r\n");
      write_handover(Handover{1, 0, "TEST"});
      write_file("printer.prn", kEarlierPrinterOutput);
      RunOptions options{.timeout_seconds = kTimeoutSeconds};
      if (fault == Fault::file_size_limit) options.file_size_limit = kFileSizeLimit;
      if (fault == Fault::write_protected) {
        protect(c.targets);
        options.as_ordinary_user = true;
      }
      if (fault == Fault::full_device) {
        fs::remove("printer.prn");
        fs::create_symlink("/dev/full", "printer.prn");
      }
      const auto before = folder_entries();

      const ProcessResult run = run_suite_with(c.program.name, c.input, options);
      expect_robust_run(run, {.trapped = &c.trapped,
                              .traps = c.traps,
                              .pause_waits = &c.trapped == &kKrv1,
                              .ends = &c.ends});
      EXPECT_NE(run.err.find(std::string(": ") + std::strerror(error_of(fault)) + "\n"), std::string::npos) << run.err;
      // Every file as it was, none added (no temporary left behind), except those written whole
      // before a protected target.
      const auto after = folder_entries();
      std::vector<std::string> changed;
      for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        if (old != before.end() && old->second == bytes) continue;
        const bool may_change = fault == Fault::write_protected &&
                                std::find(c.rewritten.begin(), c.rewritten.end(), name) != c.rewritten.end();
        if (!may_change) changed.push_back(name);
      }
      for (const auto& [name, bytes] : before) {
        if (!after.contains(name)) changed.push_back(name + " (removed)");
      }
      EXPECT_EQ(changed, std::vector<std::string>{});
      expect_written_files_hold_numbers(before);
      ++runs;
    }
  }
  std::cout << runs << " runs in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
}

TEST(robustness, a_planted_hand_over_file_cannot_send_a_program_outside_the_folder) {
  // Each working program refuses the name as it reads the hand-over file: one line naming the
  // file, exit status 1, nothing shown and nothing written.
  for (const ProgramEnd* program : kPrograms) {
    SCOPED_TRACE(program->name);
    TempFolder folder;
    fs::create_directory("O");
    write_file("scratch.nmr", " 1 \r\n 1 \r\n../O/EVIL\r\n");
    const ProcessResult run = run_suite(program->name, program->quit, kTimeoutSeconds);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, program->name + ": scratch.nmr: ../O/EVIL: a data-set name holds no \"/\": its files lie in "
                                       "the current folder\n");
    EXPECT_TRUE(fs::is_empty("O"));
  }
}

/// The process id of a program that has ended.
pid_t ended_program() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(robustness, the_temporaries_of_killed_programs_go_with_the_next_replacement) {
  // A program killed while it wrote left its temporary; the launcher, replacing the hand-over
  // file in that folder, removes it, and leaves alone what a running program writes and every
  // name of another form.
  TempFolder folder;
  const std::string killed = ".krv" + std::to_string(ended_program()) + "-Ab3dE9";
  const std::string running = ".krv" + std::to_string(::getpid()) + "-Ab3dE9";
  const std::vector<std::string> others = {".krvAb3dE9", ".krv1x-Ab3dE9", ".krv-Ab3dE9",
                                           ".krv" + std::to_string(ended_program()) + "-Ab3", "TEST.0"};
  for (const std::string& name : others) write_file(name, "x");
  write_file(killed, "half a file");
  write_file(running, "being written");
  const ProcessResult run = run_suite("koriven", "\n\nqt");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(running));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(name)) << name;
}

/// How a program ended with standard input and output as given (-1: closed), standard error
/// kept in a file: its exit status (128 + signal when a signal ended it) and standard error.
std::pair<int, std::string> run_with_streams(const std::string& program, int input, int output) {
  const std::string path = (bin_folder() / program).string();
  const pid_t child = ::fork();
  if (child == 0) {
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(err, 2) < 0) ::_exit(125);
    if (input < 0 ? ::close(0) != 0 : ::dup2(input, 0) < 0) ::_exit(125);
    if (output < 0 ? ::close(1) != 0 : ::dup2(output, 1) < 0) ::_exit(125);
    std::signal(SIGPIPE, SIG_DFL);  // as a shell would start it
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(126);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file("err.txt")};
}

TEST(robustness, standard_input_or_output_that_fails_ends_the_program_with_one_line) {
  // A full device, a pipe whose reader is gone, a closed standard input: one line on standard
  // error, exit status 1, whatever the program was doing (the screen text, the error trap).
  TempFolder folder;
  write_file("keys", "\n\nME\n\nQT");
  const int keys = ::open("keys", O_RDONLY);
  const int full = ::open("/dev/full", O_WRONLY);
  const int null = ::open("/dev/null", O_WRONLY);
  int pipe_ends[2];
  ASSERT_TRUE(keys >= 0 && full >= 0 && null >= 0 && ::pipe(pipe_ends) == 0);
  ::close(pipe_ends[0]);  // nobody reads
  struct Case {
    std::string program;
    int input, output;
    std::string err;
  };
  const Case cases[] = {
      {"koriven", keys, full, "koriven: standard output: No space left on device\n"},
      {"krv4", keys, full, "krv4: standard output: No space left on device\n"},
      {"krv1", keys, pipe_ends[1], "krv1: standard output: Broken pipe\n"},
      {"krv4", -1, null, "krv4: standard input: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.err);
    write_file("scratch.nmr", " 0 \r\n 0 \r\nnull\r\n");
    ::lseek(keys, 0, SEEK_SET);
    const auto [status, err] = run_with_streams(c.program, c.input, c.output);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, c.err);
  }
  for (const int fd : {keys, full, null, pipe_ends[1]}) ::close(fd);
}

}  // namespace
}  // namespace krv::test
