// transfer_test.cpp -- chains of programs run in one process, as the suite's executable runs
// them, against the same chains with every transfer an exec (KRV_TRANSFER=exec): the transcript,
// standard error, the exit status and every file left in the folder must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

// The whole session of the full-session test: the launcher; KRV1's AE for the ABX system with the
// auto-read flag, XS as ABX, HA, XC; KRV2 and KRV3 with their pauses; KRV4's L, S without storing,
// P; KRV5's SP, LP, EP; KRV6's TR, EN, FZ, QM; KRV1's QT.
const std::string kSetUp =
    "\n\n" "AE\n" "Y\n" "3\n\n" "100\n\n" "1\n1.1\n3.4\n\n" "12\n7\n-3\n\n" "Y\nN" "ABX\n\n" "Y\n" "YY";
const std::string kCalculation = "\n\n\n\n";
const std::string kRestOfSession =
    "\n\n" "LN\n\n\n" "SN\n" "P" "\n\n" "SP " "LP1\n\n " "EP" "\n\n" "TRY\n" "EN\n " "FZ\n " "QM" "QT";

struct Chain {
  const char* what;
  const char* program;      // started first
  std::string handover;     // scratch.nmr before the start, if any
  std::string input;
  int status;               // the exit status of the last program
  const char* last_text;    // the transcript ends with it: the chain ran to where the script leads
};

/// Every file of the current folder and its bytes.
std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

struct Outcome {
  ProcessResult run;
  std::map<std::string, std::string> files;
};

Outcome run_chain(const Chain& chain, bool forced_exec) {
  TempFolder folder;
  if (!chain.handover.empty()) write_file("scratch.nmr", chain.handover);
  if (forced_exec) ::setenv("KRV_TRANSFER", "exec", 1);
  ProcessResult run = run_suite(chain.program, chain.input);
  ::unsetenv("KRV_TRANSFER");
  return Outcome{run, files_here()};
}

TEST(transfer, a_chain_in_one_process_leaves_what_a_chain_of_processes_leaves) {
  const Chain chains[] = {
      {"the whole session through the seven programs", "koriven", "", kSetUp + kCalculation + kRestOfSession, 0,
       "End of run.  Returning control to system.\n"},
      // End of input while KRV4 waits at its banner: status 2 and the line on standard error come
      // from the fourth program of the chain.
      {"input ending in krv4", "koriven", "", kSetUp + kCalculation + "\n", 2, "Reading from disk completed.\n\n\nHit <Return> to continue."},
      // KRV2's error trap hands over to KRV1, which quits.
      {"a failing krv2 back to krv1", "krv2", " 1 \r\n 0 \r\nNONE\r\n", "QT", 0, "End of run.  Returning control to system.\n"},
      // KRV1 started twice in one chain (QM from KRV5 back to KRV1, OL on to KRV4): its second
      // start finds the hand-over values, not the first one's state.
      {"krv1 again after krv5", "koriven", "",
       kSetUp + kCalculation + "\n\n" "P" "\n\n" "QM" "OL" "ABX\n" "\n" "\n\n" "Q", 0, "Q\n\f\nReturning control to system.\n\n"},
  };
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.what);
    const Outcome in_process = run_chain(chain, false);
    const Outcome by_exec = run_chain(chain, true);
    EXPECT_EQ(in_process.run.exit_status, by_exec.run.exit_status);
    EXPECT_EQ(in_process.run.out, by_exec.run.out);
    EXPECT_EQ(in_process.run.err, by_exec.run.err);
    EXPECT_EQ(in_process.files, by_exec.files);
    EXPECT_EQ(in_process.run.exit_status, chain.status) << in_process.run.err;
    const std::string& out = in_process.run.out;
    EXPECT_TRUE(out.ends_with(chain.last_text)) << testing::PrintToString(out.substr(out.size() - std::min<std::size_t>(out.size(), 80)));
  }
}

}  // namespace
}  // namespace krv::test
