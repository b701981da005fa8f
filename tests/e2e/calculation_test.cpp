// A whole calculation from the launcher: AE for the ABX system, XC, KRV2 and KRV3, with the
// built programs driven through the pipe backend, with pauses active and with pauses suppressed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "reference_systems.h"
#include "test_support.h"

namespace krv::test {
namespace {

/// A value as it is typed.
std::string typed(double value) {
  std::ostringstream text;
  text << value << "\n";
  return text.str();
}

/// The script: after the launcher, optionally FL to suppress pauses, then AE with AR "Y", the ABX
/// system (three spins at 100 MHz, shifts in ppm, couplings J(1,2), J(1,3), J(2,3)), the generated
/// basis (display declined), XS as TEST, HA, and XC confirmed twice. `pause` stands for each pause.
std::string calculation_script(const ReferenceSystem& abx, bool pauses_suppressed) {
  const std::string pause = pauses_suppressed ? "" : "\n";
  std::string script = "\n\n";
  if (pauses_suppressed) script += "FLY";
  script += "AE" + pause;
  script += "Y" + pause;
  script += typed(abx.spins()) + pause;
  script += typed(abx.spectrometer_mhz) + pause;
  for (int s = 1; s <= 3; ++s) script += typed(abx.shift_ppm(s));
  script += pause;
  script += typed(abx.coupling(1, 2)) + typed(abx.coupling(1, 3)) + typed(abx.coupling(2, 3)) + pause;
  script += "Y" + pause + "N";
  script += "TEST\n" + pause;
  script += "Y" + pause;
  script += "YY";
  script += pause + pause;  // KRV2: before and after the sub-blocks
  script += pause + pause;  // KRV3: the total of intensities, the list of files
  return script;
}

void expect_abx_calculation(const ReferenceSystem& abx, const ProcessResult& run, bool pauses_suppressed) {
  // KRV2 rewrote the two three-function sub-blocks: size, 3 eigenvalues, 9 components.
  EXPECT_EQ(lines_of("TEST.2").size(), 13u);
  EXPECT_EQ(lines_of("TEST.3").size(), 13u);
  EXPECT_EQ(lines_of("TEST.1").size(), 2u);
  EXPECT_EQ(lines_of("TEST.4").size(), 2u);
  EXPECT_NE(run.out.find("Processing sub-block for Fz = .5 \n"), std::string::npos);
  EXPECT_NE(run.out.find("Processing sub-block for Fz =-.5 \n"), std::string::npos);

  // KRV3: 15 transitions whose intensities add up to the spin count, each where the tests' own
  // solver puts it.
  ASSERT_EQ(lines_of("TEST.lin").size(), 45u);
  expect_reference_spectrum(read_line_entries("TEST.lin"), abx);
  EXPECT_NE(run.out.find(" 15 transitions calculated and listed.\n"), std::string::npos);
  EXPECT_NE(run.out.find("    TEST.lin\n"), std::string::npos);

  // The calculation programs pass on exactly what KRV1 handed over.
  EXPECT_EQ(read_file("scratch.nmr"), std::string(pauses_suppressed ? " 1 " : " 0 ") + "\r\n 1 \r\nTEST\r\n");
  // After the launcher's two pauses, which always wait, only the pause flag decides.
  const std::string after_launcher = run.out.substr(run.out.find("Command ('ME' for menu): "));
  EXPECT_EQ(after_launcher.find("Hit <Return> to continue.") == std::string::npos, pauses_suppressed);
}

TEST(calculation, abx_from_the_launcher_through_krv2_and_krv3_into_krv4) {
  const ReferenceSystem abx = test::abx();
  for (bool pauses_suppressed : {false, true}) {
    SCOPED_TRACE(pauses_suppressed ? "pause flag 1" : "pause flag 0");
    TempFolder folder;
    // KRV4 loads the data set by itself (the auto-read flag), after its banner's pause and
    // before the pause that ends the load; Q ends the suite.
    const std::string script = calculation_script(abx, pauses_suppressed) + (pauses_suppressed ? "" : "\n\n") + "Q";
    ProcessResult run = run_suite("koriven", script);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Reading from disk completed."), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\f\nReturning control to system.\n\n")) << run.out.substr(run.out.size() - 200);
    expect_abx_calculation(abx, run, pauses_suppressed);
  }
}

TEST(calculation, a_second_xc_without_ha_is_refused_and_rewrites_nothing) {
  TempFolder folder;
  // A whole calculation of an AB system, ending in KRV4 (the auto-read flag: the banner's pause
  // and the load's), which quits.
  ASSERT_EQ(run_suite("koriven", kAbCalculation + "\n\n" "Q").exit_status, 0);
  const std::string block = read_file("TEST.2");
  const std::string lines = read_file("TEST.lin");

  // The suite again: XR of the data set, then XC without HA. The sub-block file holds
  // eigenvectors, which KRV2 must not take for a Hamiltonian: its trap, back to KRV1, QT.
  const ProcessResult again = run_suite("koriven", "\n\n" "XR" "TEST\n" "\n" "XC" "YY" "\n" "\n" "QT");
  EXPECT_EQ(again.exit_status, 0) << again.err;
  const std::size_t xc = again.out.find("Command ('ME' for menu): XC\n");
  ASSERT_NE(xc, std::string::npos) << again.out;
  EXPECT_EQ(again.out.substr(xc), transcript("second_xc.txt"));
  EXPECT_EQ(again.err,
            "krv2: TEST.2: holds eigenvalues and eigenvectors, not a Hamiltonian; write the Hamiltonian again with HA\n");
  EXPECT_EQ(read_file("TEST.2"), block);
  EXPECT_EQ(read_file("TEST.lin"), lines);
}

}  // namespace
}  // namespace krv::test
