// What the fuzz targets of tests/fuzz found, each kept as a case of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "failure.h"
#include "line_file.h"
#include "test_support.h"

namespace krv {
namespace {

using test::failure_text;

// A transition code from a damaged line file whose integer part no state number holds (a code
// read in double precision beyond the range of float even becomes an infinity in single
// precision) was converted to an int regardless, which is undefined; it is an overflow.
TEST(fuzz_findings, transition_code_beyond_any_state_number_is_an_overflow) {
  for (const float code : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 3e9f, -3e9f, 32768.0f, -32769.0f}) {
    EXPECT_EQ(failure_text([&] { decode_transition_code(code); }), "transition code: overflow") << code;
  }
  // The codes whose state numbers a 16-bit integer holds still decode.
  EXPECT_EQ(decode_transition_code(32767.001f).upper, 32767);
  EXPECT_EQ(decode_transition_code(-32768.0f).upper, -32768);

  // The way the fuzzer came to it: a line file read in double precision, its code decoded from
  // the single-precision value, as the export program decodes it.
  test::TempFolder folder;
  test::write_file("HUGE.lin", " 1D300 \r\n 100 \r\n 1 \r\n");
  const LineTable table = read_line_file<double>("HUGE.lin", 1);
  EXPECT_EQ(failure_text([&] { decode_transition_code(static_cast<float>(table.entries[0].code)); }),
            "transition code: overflow");
}

// Intensities that each fit the table's precision could add up beyond it: the sum of intensities
// became an infinity, which the programs would go on to divide by. It is an overflow now, in
// either precision, named after the file.
TEST(fuzz_findings, sum_of_intensities_beyond_the_range_is_an_overflow) {
  test::TempFolder folder;
  test::write_file("BIG.lin", " 2.001 \r\n 100 \r\n 3E38 \r\n 3.001 \r\n 200 \r\n 3E38 \r\n");
  EXPECT_EQ(failure_text([] { read_line_file<float>("BIG.lin", 2); }),
            "BIG.lin: sum of intensities: arithmetic overflow");
  test::write_file("BIG.lin", " 2.001 \r\n 100 \r\n 1D308 \r\n 3.001 \r\n 200 \r\n 1D308 \r\n");
  EXPECT_EQ(failure_text([] { read_line_file<double>("BIG.lin", 2); }),
            "BIG.lin: sum of intensities: arithmetic overflow");
  // Large intensities whose sum stays in range still read.
  test::write_file("BIG.lin", " 2.001 \r\n 100 \r\n 3E38 \r\n 3.001 \r\n 200 \r\n-3E38 \r\n");
  EXPECT_EQ(read_line_file<float>("BIG.lin", 2).intensity_sum, 0.0f);
}

}  // namespace
}  // namespace krv
