// plotting_test.cpp -- the built KRV5 through the pipe backend: the data set loaded by the
// auto-read flag, ranges and a title, the stick and Lorentzian plots, a rescale, the FFT dump, a
// plot that ends in the trap, and the hand-over back to KRV1
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handover.h"
#include "info_file.h"
#include "line_file.h"
#include "parameter_file.h"
#include "decoded_png.h"
#include "test_support.h"

namespace krv::test {
namespace {

/// An AB quartet at 300 MHz around 1.5 ppm: four lines, the inner ones stronger.
void write_ab_data_set() {
  InfoFile info;
  info.spin_count = 2;
  info.function_count = 4;
  info.block_size = {1, 2, 1};
  info.block_fz = {1, 0, -1};
  write_info_file("AB.inf", info);
  ParameterSet parameters;
  parameters.spin_count = 2;
  parameters.spectrometer_mhz = 300;
  write_parameter_file("AB.0", parameters);
  write_line_file("AB.lin", std::vector<SingleLineEntry>{
                                {2.001f, 607, 0.3f}, {3.001f, 593, 0.7f}, {4.002f, 307, 0.7f}, {4.003f, 293, 0.3f}});
}

TEST(plotting, a_session_from_auto_read_to_the_hand_over) {
  TempFolder folder;
  write_ab_data_set();
  write_handover(Handover{0, 1, "AB"});
  const std::string script =
      "\n"                       // the greeting's pause
      "\n"                       // the automatic load's pause
      "DR" "Y" "\n"              // ranges on
      "TI" "AB quartet\n"        // a title
      "SP" " "                   // stick plot, any key
      "LP" "2\n" "\n" " "        // Lorentzian plot with 2 Hz lines
      "NH" "0.4\n" " "           // once at half height
      "FT" "Y" "AB.FFT\n" "\n"   // the dump of the rescaled curve
      "HF" "none\n" "\n"         // 0 ppm: the limits are equal
      "SP" "\n"                  // the trap and its pause
      "QM"                       // back to KRV1
      "QT";
  const ProcessResult run = run_suite("krv5", script);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string& out = run.out;

  const std::size_t loaded = out.find("\nReading in file AB.inf\n\nGetting spectrometer frequency.\n\n 2 spins\n"
                                      " 4 transitions\n\n\nReading in file AB.lin\n\nSpectrum lines now loaded.\n");
  ASSERT_NE(loaded, std::string::npos) << out;
  EXPECT_LT(loaded, out.find("Enter command ('ME' for menu): "));
  EXPECT_NE(out.find("Enter command ('ME' for menu): SP\n\f\nNow producing stick plot. Please stand by.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\nResolution:  4.694836 Hz\n\n\a\n\f"), std::string::npos);  // beep, key, line end
  EXPECT_NE(out.find("Enter new linewidth (or hit <Return> to keep old): 2\n"), std::string::npos);
  EXPECT_NE(out.find("Current scale factor:   .8 \n"), std::string::npos);
  EXPECT_NE(out.find("Now storing spectrum in file AB.FFT\n\nPlot now stored for use by FFT program.\n"),
            std::string::npos);
  EXPECT_NE(out.find("Current value:  10 \nEnter new value in PPM (or hit <Return> to keep old): none\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n\aError encountered!  Check that files needed have been read!\n"), std::string::npos);
  EXPECT_NE(run.err.find("krv5: horizontal scale: division by zero"), std::string::npos) << run.err;
  EXPECT_TRUE(out.ends_with("QT\n\f\nEnd of run.  Returning control to system.\n")) << out;  // KRV1's

  // The dump holds the curve as NH left it: normalised to 0.4, not to the gain.
  const std::vector<std::string> dump = lines_of("AB.FFT");
  ASSERT_EQ(dump.size(), 2049u);
  EXPECT_EQ(dump[0], " 10 ");
  float maximum = 0;
  int maximum_column = -1;
  for (int k = 0; k < 640; ++k) {
    const float value = std::stof(dump[2 * k + 1]);
    if (value > maximum) {
      maximum = value;
      maximum_column = k;
    }
  }
  EXPECT_FLOAT_EQ(maximum, 0.4f);
  // The inner lines at 593 and 307 Hz: columns floor((f - 3000) x 639 / -3000).
  EXPECT_TRUE(maximum_column == 512 || maximum_column == 573) << maximum_column;
  for (int k = 640; k < 1024; ++k) ASSERT_EQ(dump[2 * k + 1], " 0 ") << k;

  // Each finished plot is also a picture of the graphics screen, named after the data set and the
  // command: yellow on black, 640 by 200, the frame around it and the sticks inside.
  for (const char* name : {"AB.sp.png", "AB.lp.png", "AB.nh.png"}) {
    SCOPED_TRACE(name);
    const DecodedPng picture = decode_png(name);
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 200u);
    EXPECT_EQ(picture.colour(0, 0), kYellow);
    EXPECT_EQ(picture.colour(639, 199), kYellow);
    EXPECT_EQ(picture.colour(320, 100), kBlack);
    int lit = 0;
    for (int y = 1; y < 199; ++y) lit += picture.colour(512, y) == kYellow || picture.colour(573, y) == kYellow;
    EXPECT_GT(lit, 0);
  }

  // QM wrote the hand-over file before KRV1 started, which then ended with QT.
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nAB\r\n");
}

}  // namespace
}  // namespace krv::test
