// levels_test.cpp -- a calculated two-spin data set drawn by KRV6: started with the auto-read flag
// the calculation left, the transitions switched on, EN and FZ shown as pictures, QM back to KRV1;
// the built programs driven through the pipe backend
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace krv::test {
namespace {

// KRV6: the start-up pause, the pause after the automatic load, TR switched on, EN and FZ each
// with its pause and a key to end the diagram, QM; then KRV1 quits.
const std::string kDiagrams =
    "\n"
    "\n"
    "TR" "Y" "\n"
    "EN" "\n" " "
    "FZ" "\n" " "
    "QM"
    "QT";

/// A decoded picture: its size and how many of its pixels are not black.
struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  int lit_pixels = 0;
};

Picture decode_png(const std::filesystem::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> gray(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  for (png_byte value : gray) picture.lit_pixels += value != 0;
  return picture;
}

TEST(levels, calculated_data_set_drawn_with_its_transitions_then_back_to_krv1) {
  TempFolder folder;
  run_suite("koriven", kAbCalculation);
  ASSERT_EQ(lines_of("TEST.lin").size(), 12u) << "the calculation did not finish";
  ASSERT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nTEST\r\n");

  const ProcessResult run = run_suite("krv6", kDiagrams);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* text : {"Reading in file TEST.inf\n", "Reading in file TEST.3\n", "Reading in file TEST.lin\n",
                           "Preliminary reading finished.\n", "This option is currently OFF\n",
                           "Energy level plotting mode selected. \n", "Fz-level plotting mode selected.\n",
                           "Enter command ('ME' for menu):  QM\n"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(run.out.ends_with("Command ('ME' for menu): QT\n\f\nEnd of run.  Returning control to system.\n"))
      << run.out;
  EXPECT_EQ(read_file("scratch.nmr"), " 0 \r\n 1 \r\nTEST\r\n");

  // Frame, four bars, caption, the window text and the four transitions: well beyond the 1676
  // pixels of the frame alone.
  for (const char* name : {"TEST.en.png", "TEST.fz.png"}) {
    SCOPED_TRACE(name);
    const Picture picture = decode_png(name);
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 200u);
    EXPECT_GT(picture.lit_pixels, 1676 + 4 * 161 + 4 * 80);
  }
}

}  // namespace
}  // namespace krv::test
