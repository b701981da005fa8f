// test_support.h -- helpers shared by the tests
//
// TempFolder     a fresh folder that is the current folder while the object lives
// read_file()    a file's bytes;  write_file()  a file from bytes
// run_suite()    runs one built program as a process with scripted standard input (and arguments):
//                the one way the tests start a program and capture its output
// Session<Program>  a program in this process on the in-memory console: session.h
// run_suite_with()  the same with a file-size limit or as an ordinary user (RunOptions)
// lines_of()     a data file's lines without their CR LF
// transcript()   an expected screen text kept in tests/transcripts
// run_until_handover()  a program run against the in-memory console until it hands over
// stderr_of()    what a piece of code writes on standard error
// replace_line(), cut_after_line(), Damage  data files damaged on purpose
// kPauseScreen   the pause as the screen shows it when it waits
// kKrv1Prompt, kKrv1End  KRV1's prompt and its last screen
// ErrorTrapText, kKrv1Trap, ..  the error traps as the programs show them
// expect_error_trap()  the trap's exact screen text and its exact line on standard error
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue.h"
#include "memory_console.h"
#include "handover.h"
#include "transfer.h"

namespace krv::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
/// The lines of a CR LF file; fails the test when a line ends otherwise.
std::vector<std::string> lines_of(const std::filesystem::path& path);

struct ProcessResult {
  int exit_status = -1;   // exit code, or 128 + signal
  std::string out;        // standard output
  std::string err;        // standard error
  double seconds = 0;     // wall time
};

/// Runs the built program `name` (e.g. "koriven") from the build's bin folder in the current
/// folder, with `input` as its whole standard input (then end of input). Killed after
/// `timeout_seconds`.
ProcessResult run_suite(const std::string& name, const std::string& input, double timeout_seconds = 20);
/// The same with `arguments` after the program name: run_suite("krv1", "", {"--help"}).
ProcessResult run_suite(const std::string& name, const std::string& input, const std::vector<std::string>& arguments,
                        double timeout_seconds = 20);

/// How run_suite_with() starts the program, besides its scripted input.
struct RunOptions {
  double timeout_seconds = 20;
  std::vector<std::string> arguments{};  // after the program's name
  /// RLIMIT_FSIZE in bytes, set in the child before the program starts; it holds for every program
  /// handed over to. SIGXFSZ is left at its default there: the programs must ignore it themselves.
  std::optional<unsigned long> file_size_limit{};
  /// The program runs as an ordinary user: "nobody" (kOrdinaryUser) when the tests run as root.
  bool as_ordinary_user = false;
};

/// The user id of "nobody", whom a test running as root becomes to meet write protection.
inline constexpr unsigned kOrdinaryUser = 65534;

/// run_suite() with the options above. A child that cannot become the ordinary user ends with
/// exit status 126 before the program starts.
ProcessResult run_suite_with(const std::string& name, const std::string& input, const RunOptions& options);

/// True when run_suite_with() can run a program as an ordinary user: the tests run as one, or as
/// root able to become "nobody".
bool can_run_as_ordinary_user();
/// The user id the program then runs as.
unsigned ordinary_user_id();

/// What a program run against the in-memory console left: where it handed over to, the screen, the
/// input it did not read, and what it wrote on standard error.
struct HandoverOutcome {
  std::string handed_over_to;
  std::string screen;
  std::string pending_input;
  std::string err;
};

/// Runs `program` with scripted console input and a recording transfer until it hands over; a
/// program that returns instead fails the test.
HandoverOutcome run_until_handover(const std::string& input,
                                    const std::function<void(Console&, const Transfer&)>& program);

/// What `body` writes on standard error.
std::string stderr_of(const std::function<void()>& body);

/// Rewrites a data file with line `index` (from 0) replaced by `text`.
void replace_line(const std::filesystem::path& path, std::size_t index, std::string_view text);
/// Cuts a data file short after its first `count` lines.
void cut_after_line(const std::filesystem::path& path, std::size_t count);

/// One way to damage a data set, and the reason its reader then refuses it with.
struct Damage {
  const char* what;
  std::function<void()> apply;
  std::string reason;
};

/// The pause as the screen shows it when it waits.
inline const std::string kPauseScreen = "\nHit <Return> to continue.\n";

/// A program's error trap as the screen shows it: an empty line, a beep and its fixed lines, then
/// its pause; the reason goes to standard error as "<program>: <reason>".
struct ErrorTrapText {
  std::string program;
  std::vector<std::string> lines;
  std::string pause = kPauseScreen;  // the pause as it shows when it waits
  std::string opening = "\n\a";      // what comes before the lines (KRV6: a cleared screen, no beep)

  std::string screen(bool pause_waits) const;
};

/// KRV1's prompt, after the cleared screen, and its last screen after QT.
inline const std::string kKrv1Prompt = "\f\nCommand ('ME' for menu): ";
inline const std::string kKrv1End = "\f\nEnd of run.  Returning control to system.\n";

inline const ErrorTrapText kKrv1Trap{"krv1", {"Error encountered!"}};
inline const ErrorTrapText kKrv2Trap{"krv2",
                                     {"Error encountered!  Cannot continue.  Will return to main I/O routine.",
                                      "Be sure that required files exist."},
                                     kPauseScreen + "\n"};  // KRV2's pauses end with one more empty line
inline const ErrorTrapText kKrv3Trap{"krv3",
                                     {"Error encountered!  Can't continue.  Will return to main I/O routine."}};
inline const ErrorTrapText kKrv4Trap{"krv4", {"Error encountered!  Check that needed files have been read in!"}};
inline const ErrorTrapText kKrv5Trap{"krv5", {"Error encountered!  Check that files needed have been read!"}};
inline const ErrorTrapText kKrv6Trap{"krv6", {"Error encountered!  Did you read in all needed files?"}, kPauseScreen,
                                     "\f\n"};

/// A trap a test expects to have run.
struct ExpectedTrap {
  const ErrorTrapText& trap;
  std::string reason;        // exactly as standard error shows it after "<program>: "
  bool pause_waits = false;  // the pause flag is 0
  std::string before{};      // what the screen shows just before the trap
  std::string after{};       // what it shows after the trap, to its end (KRV1's next prompt ...)
};

/// Expects the screen to end with `before`, the trap's text and `after`, and standard error to
/// hold the trap's line "<program>: <reason>" and nothing else. Returns what the screen shows
/// ahead of `before` (the whole screen when it does not end so).
std::string expect_error_trap(const std::string& screen, const std::string& err, const ExpectedTrap& expected);

/// From the launcher: its two pauses, then AE for an AB system: AR "Y"; NS 2; FR 100 MHz; shifts
/// 1 and 2 ppm; J(1,2) = 7 Hz; BA generated, display declined; XS as TEST; HA told the parameters
/// are stored; then XC's first question answered "Y". Pauses active.
inline const std::string kAbAutoEntry =
    "\n\n" "AE" "\n" "Y" "\n" "2\n" "\n" "100\n" "\n" "1\n" "2\n" "\n" "7\n" "\n" "Y" "\n" "N" "TEST\n" "\n" "Y" "\n" "Y";
/// kAbAutoEntry with XC confirmed, then the two pauses of KRV2 and the two of KRV3: the input
/// ends where KRV3 hands over to KRV4.
inline const std::string kAbCalculation = kAbAutoEntry + "Y" "\n\n" "\n\n";

/// The what() of the Failure that `statement` raises, or a test failure (and "") when it raises
/// none.
std::string failure_text(const std::function<void()>& statement);

/// The text of a file in tests/transcripts.
std::string transcript(const std::string& name);

/// The folder holding the built programs.
std::filesystem::path bin_folder();

}  // namespace krv::test
