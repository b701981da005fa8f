// A whole calculation from the launcher: AE for a three-spin system, XC, KRV2 and KRV3, with the
// built programs driven through the pipe backend, with pauses active and with pauses suppressed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "data_file.h"
#include "test_support.h"

namespace krv::test {
namespace {

/// The script: after the launcher, optionally FL to suppress pauses, then AE with AR "Y", three
/// spins at 100 MHz, shifts 1, 2 and 3.5 ppm, couplings 7, 1.5 and -3 Hz, the generated basis
/// (display declined), XS as TEST, HA, and XC confirmed twice. `Return` stands for each pause.
std::string calculation_script(bool pauses_suppressed) {
  const std::string pause = pauses_suppressed ? "" : "\n";
  std::string script = "\n\n";
  if (pauses_suppressed) script += "FLY";
  script += "AE" + pause;
  script += "Y" + pause;
  script += "3\n" + pause;
  script += "100\n" + pause;
  script += "1\n2\n3.5\n" + pause;
  script += "7\n1.5\n-3\n" + pause;
  script += "Y" + pause + "N";
  script += "TEST\n" + pause;
  script += "Y" + pause;
  script += "YY";
  script += pause + pause;  // KRV2: before and after the sub-blocks
  script += pause + pause;  // KRV3: the total of intensities, the list of files
  return script;
}

void expect_three_spin_calculation(const ProcessResult& run, bool pauses_suppressed) {
  // KRV2 rewrote the two three-function sub-blocks: size, 3 eigenvalues, 9 components.
  EXPECT_EQ(lines_of("TEST.2").size(), 13u);
  EXPECT_EQ(lines_of("TEST.3").size(), 13u);
  EXPECT_EQ(lines_of("TEST.1").size(), 2u);
  EXPECT_EQ(lines_of("TEST.4").size(), 2u);
  EXPECT_NE(run.out.find("Processing sub-block for Fz = .5 \n"), std::string::npos);
  EXPECT_NE(run.out.find("Processing sub-block for Fz =-.5 \n"), std::string::npos);

  // KRV3: 15 transitions whose intensities add up to the spin count.
  ASSERT_EQ(lines_of("TEST.lin").size(), 45u);
  DataReader lines("TEST.lin");
  double total = 0;
  for (int entry = 0; entry < 15; ++entry) {
    lines.read_number();
    lines.read_number();
    total += lines.read_number();
  }
  EXPECT_NEAR(total, 3, 1e-9);
  EXPECT_NE(run.out.find(" 15 transitions calculated and listed.\n"), std::string::npos);
  EXPECT_NE(run.out.find("    TEST.lin\n"), std::string::npos);

  // The calculation programs pass on exactly what KRV1 handed over.
  EXPECT_EQ(read_file("scratch.nmr"), std::string(pauses_suppressed ? " 1 " : " 0 ") + "\r\n 1 \r\nTEST\r\n");
  // After the launcher's two pauses, which always wait, only the pause flag decides.
  const std::string after_launcher = run.out.substr(run.out.find("Command ('ME' for menu): "));
  EXPECT_EQ(after_launcher.find("Hit <Return> to continue.") == std::string::npos, pauses_suppressed);
}

TEST(calculation, three_spins_from_the_launcher_through_krv2_and_krv3) {
  for (bool pauses_suppressed : {false, true}) {
    SCOPED_TRACE(pauses_suppressed ? "pause flag 1" : "pause flag 0");
    TempFolder folder;
    std::string script = calculation_script(pauses_suppressed);
    const bool listing_exists = std::filesystem::exists(bin_folder() / "krv4");
    // Without the listing program, KRV3's hand-over fails: its trap returns to KRV1.
    if (!listing_exists) script += (pauses_suppressed ? "" : "\n") + std::string("QT");
    ProcessResult run = run_suite("koriven", script);
    if (!listing_exists) {
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_NE(run.out.find("Error encountered!  Can't continue.  Will return to main I/O routine."),
                std::string::npos);
      EXPECT_TRUE(run.out.ends_with("End of run.  Returning control to system.\n")) << run.out;
    }
    expect_three_spin_calculation(run, pauses_suppressed);
  }
}

}  // namespace
}  // namespace krv::test
