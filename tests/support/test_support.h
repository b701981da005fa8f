// test_support.h -- helpers shared by the tests
//
// TempFolder     a fresh folder that is the current folder while the object lives
// read_file()    a file's bytes;  write_file()  a file from bytes
// run_suite()    runs one built program as a process with scripted standard input
// lines_of()     a data file's lines without their CR LF
// transcript()   an expected screen text kept in tests/transcripts
// run_until_handover()  a program run against the in-memory console until it hands over
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "handover.h"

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

/// The text of a file in tests/transcripts.
std::string transcript(const std::string& name);

/// The folder holding the built programs.
std::filesystem::path bin_folder();

}  // namespace krv::test
