// listing_flow_test.cpp -- KRV4 at the end of a calculation from the launcher, and from KRV1's OL,
// with the built programs driven through the pipe backend
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file.h"
#include "test_support.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

// KRV4 with the auto-read flag set by AR: the banner's pause and the pause after the load.
const std::string kLoaded = "\n\n";
// L without printed output: the pause before the page, the one after it (four lines make one
// page), the one after the summary.
const std::string kListing = "LN\n\n\n";

// The AB quartet of the two spins: lines 7 Hz apart about 150 ± 50.12 Hz, the inner two the
// stronger.
const std::string kListed =
    "\f\n Trans    Freq     Intensity      Line#\n"
    "-------   ----     ---------      -----\n"
    "  2>  1  103.38     0.53491          1\n"
    "  3>  1  203.62     0.46509          2\n"
    "  4>  2  196.62     0.53491          3\n"
    "  4>  3   96.38     0.46509          4\n";

/// The frequencies of the line file, in file order.
std::vector<double> frequencies_of(const std::string& file_name, int count) {
  DataReader lines(file_name);
  std::vector<double> frequencies;
  for (int i = 0; i < count; ++i) {
    lines.read_number();
    frequencies.push_back(lines.read_number());
    lines.read_number();
  }
  EXPECT_TRUE(lines.at_end());
  return frequencies;
}

TEST(listing_flow, a_calculation_ends_in_krv4_which_lists_sorts_stores_and_quits) {
  TempFolder folder;
  ProcessResult run = run_suite("koriven", kAbCalculation + kLoaded + kListing + "SYY\n" + "Q");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& out = run.out;
  const std::size_t listing = out.find("\nDisplay routine for frequencies and intensities.\n");
  ASSERT_NE(listing, std::string::npos) << out;
  EXPECT_NE(out.find("\n    TEST.0\n    TEST.inf\n    TEST.lin\n\nReading from disk completed.\n", listing),
            std::string::npos);
  EXPECT_NE(out.find(" 2 nuclei\n 4 spin functions\n 4 spectrum lines\n", listing), std::string::npos);
  EXPECT_NE(out.find(kListed, listing), std::string::npos) << out.substr(listing);
  EXPECT_NE(out.find("Sum of intensities:  2.00000\n\n 4 lines have intensity > 0.00001\n", listing),
            std::string::npos);
  EXPECT_NE(out.find("...\nSorting completed.\n", listing), std::string::npos);
  EXPECT_NE(out.find("Storage of sorted lines completed.  Unsorted lines destroyed.\n", listing), std::string::npos);
  EXPECT_TRUE(out.ends_with("Q\n\f\nReturning control to system.\n\n")) << out.substr(out.size() - 200);

  // The stored line file: four entries by falling frequency, every value a single-precision value
  // in the double form (its 16 digits need not give back the float exactly).
  ASSERT_EQ(lines_of("TEST.lin").size(), 12u);
  const std::vector<double> frequencies = frequencies_of("TEST.lin", 4);
  ASSERT_EQ(frequencies.size(), 4u);
  EXPECT_NEAR(frequencies[0], 203.62, 0.005);
  EXPECT_NEAR(frequencies[1], 196.62, 0.005);
  EXPECT_NEAR(frequencies[2], 103.38, 0.005);
  EXPECT_NEAR(frequencies[3], 96.38, 0.005);
  DataReader values("TEST.lin");
  while (!values.at_end()) {
    const double value = values.read_number();
    EXPECT_NEAR(static_cast<double>(static_cast<float>(value)), value, std::fabs(value) * 1e-15);
  }
  // Q leaves the hand-over file as KRV3 wrote it.
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nTEST\r\n");
}

TEST(listing_flow, ol_from_krv1_and_back_with_the_name_read_in) {
  TempFolder folder;
  ProcessResult calculation = run_suite("koriven", kAbCalculation + kLoaded + "Q");
  ASSERT_EQ(calculation.exit_status, 0) << calculation.err;
  for (const char* extension : {".0", ".inf", ".lin"}) fs::copy_file(std::string("TEST") + extension, std::string("OTHER") + extension);

  // KRV1: AR "Y", OL with the name TEST; KRV4 loads it, lists it, reads OTHER with R, and E
  // returns to KRV1, which quits.
  ProcessResult run = run_suite("koriven", "\n\n" "ARY\n" "OLTEST\n\n" + kLoaded + kListing + "RYOTHER\n\n" + "E" + "QT");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string& out = run.out;
  const std::size_t listing = out.find("\nNow exiting to display routine.\n");
  ASSERT_NE(listing, std::string::npos) << out;
  EXPECT_NE(out.find("\n    TEST.0\n    TEST.inf\n    TEST.lin\n", listing), std::string::npos);
  EXPECT_NE(out.find(kListed, listing), std::string::npos);
  EXPECT_NE(out.find("\n    OTHER.0\n    OTHER.inf\n    OTHER.lin\n", listing), std::string::npos);
  EXPECT_NE(out.find("E\n\f\nReturning to main I/O routine.\n\n\f\f\nCommand ('ME' for menu): QT\n", listing),
            std::string::npos)
      << out.substr(listing);
  // E wrote the hand-over file: the name read in by R reaches KRV1.
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nOTHER\r\n");
}

}  // namespace
}  // namespace krv::test
