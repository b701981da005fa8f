// The data-set file formats: each module's writer read back by its reader, the transition code,
// the transition count, and what the readers refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.h"
#include "info_file.h"
#include "line_file.h"
#include "parameter_file.h"
#include "sub_block_file.h"
#include "test_support.h"

namespace krv {
namespace {

using test::failure_text;

/// An AB system at 100 MHz: shifts 1 and 2 ppm, J 7 Hz, the four basis functions by sub-block.
ParameterSet two_spins() {
  // Spins, functions and components count from 1, so element 0 of these rows is a filler;
  // block_size counts from 0.
  ParameterSet set;
  set.spin_count = 2;
  set.spectrometer_mhz = 100;
  set.shift_ppm = {0, 1, 2};
  set.shift_hz = {0, 100, 200};
  // Just the element above the diagonal is set here, so the value below it after a read must come
  // from the reader.
  set.coupling_hz[1][2] = 7;
  // The rows run by falling sum of components, 1, 0, 0, -1, which is what lets the sizes 1, 2, 1
  // cut them into sub-blocks.
  set.basis[1] = {0, .5, .5};
  set.basis[2] = {0, .5, -.5};
  set.basis[3] = {0, -.5, .5};
  set.basis[4] = {0, -.5, -.5};
  set.block_size = {1, 2, 1};
  return set;
}

// The same system as two_spins(): 4 = 2^2 functions, sizes adding up to 4, and one Fz for each
// sub-block.
InfoFile two_spin_info() {
  InfoFile info;
  info.spin_count = 2;
  info.function_count = 4;
  info.block_size = {1, 2, 1};
  info.block_fz = {1, 0, -1};
  return info;
}

TEST(parameter_file, read_back_in_both_precisions) {
  test::TempFolder folder;
  write_parameter_file("AB.0", two_spins());
  const ParameterSet twice = read_parameters("AB.0");
  EXPECT_EQ(twice.spin_count, 2);
  EXPECT_EQ(twice.shift_hz[2], 200);
  EXPECT_EQ(twice.coupling_hz[2][1], 7);  // mirrored below the diagonal
  EXPECT_EQ(twice.basis, two_spins().basis);
  EXPECT_EQ(twice.block_size, two_spins().block_size);

  const SingleParameterSet single = read_parameter_file<float>("AB.0", ParameterExtent::through_basis);
  EXPECT_EQ(single.spectrometer_mhz, 100.0f);
  EXPECT_EQ(single.basis[3][1], -.5f);
  EXPECT_EQ(single.block_size[0], 0.0f);  // not read: the info file gives the sizes

  // The plotting program reads the spin count and the frequency only: the rest may be missing.
  test::write_file("AB.0", " 2 \r\n 300 \r\n");
  // With two numbers in the file, a read that went on to the shifts would meet the end of the
  // file; the shifts keep their zeros instead.
  const SingleParameterSet frequency = read_parameter_file<float>("AB.0", ParameterExtent::through_frequency);
  EXPECT_EQ(frequency.spectrometer_mhz, 300.0f);
  EXPECT_EQ(frequency.shift_hz[1], 0.0f);
}

TEST(info_file, read_back_in_both_precisions) {
  test::TempFolder folder;
  write_info_file("AB.inf", two_spin_info());
  // All sizes come first, then all Fz values. A number starts with a blank or its minus sign and
  // ends with a blank before CR LF.
  EXPECT_EQ(test::read_file("AB.inf"), " 2 \r\n 4 \r\n 1 \r\n 2 \r\n 1 \r\n 1 \r\n 0 \r\n-1 \r\n");
  const SingleInfoFile single = read_info_file<float>("AB.inf");
  EXPECT_EQ(single.function_count, 4);
  EXPECT_EQ(single.block_size[1], 2.0f);
  EXPECT_EQ(single.block_fz[2], -1.0f);
}

TEST(data_set_readers, refuse_what_the_tables_cannot_hold_or_disagrees_with_itself) {
  struct Case {
    const char* label;
    std::string file;
    std::string bytes;
    std::string reason;  // part of the Failure's reason
  };
  // Each file is built to reach one check. Sizes 1.5 and .5 add up to the right 2, as do 36 and
  // -34, so the sum alone would let them pass. The files with 8 spins and 5 functions stop at the
  // bad number, so it must be refused before more is read.
  const std::vector<Case> cases = {
      {"eight spins", "X.0", " 8 \r\n", "X.0: spin count 8 outside 1..7"},
      {"sizes that miss a function", "X.0", " 1 \r\n 100 \r\n 1 \r\n 100 \r\n .5 \r\n-.5 \r\n 1 \r\n 0 \r\n",
       "X.0: sub-block sizes add up to 1 instead of 2 basis functions"},
      {"a size that is no whole number", "X.0", " 1 \r\n 100 \r\n 1 \r\n 100 \r\n .5 \r\n-.5 \r\n 1.5 \r\n .5 \r\n",
       "X.0: sub-block size 1.5 is not a whole number"},
      {"info: function count not 2^N", "X.inf", " 2 \r\n 5 \r\n", "X.inf: 5 basis functions for 2 spins"},
      {"info: a size beyond 35", "X.inf", " 1 \r\n 2 \r\n 36 \r\n-34 \r\n", "X.inf: sub-block size 36 is not"},
      {"a value beyond single precision", "X.inf", " 1 \r\n 2 \r\n 1E+39 \r\n", "X.inf: overflow: 1E+39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempFolder folder;
    test::write_file(c.file, c.bytes);
    const std::string reason = failure_text([&] {
      // The info files go through the single-precision reader, which the 1E+39 case depends on: a
      // float ends near 3.4E+38, while a double would hold the value.
      if (c.file == "X.0") {
        read_parameters(c.file);
      } else {
        read_info_file<float>(c.file);
      }
    });
    // Compared as a prefix, because some cases give just the start of the reason.
    EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
  }
}

TEST(sub_block_file, hamiltonian_and_result_content) {
  test::TempFolder folder;
  BlockMatrix h{};
  h[1][1] = 150;
  h[2][2] = 50;
  h[1][2] = 3.5;
  // Written as the size, the diagonal, then the coupling element. h[2][1] is still 0 here, so the
  // 3.5 found at a[2][1] below is mirrored by the reader.
  write_hamiltonian_block("AB.2", 2, h);
  EXPECT_EQ(test::read_file("AB.2"), " 2 \r\n 150 \r\n 50 \r\n 3.5 \r\n");
  BlockMatrix a{};
  EXPECT_EQ(read_hamiltonian_block("AB.2", a, 2, ResultContent::refuse), 2);
  EXPECT_EQ(a[2][1], 3.5);

  BlockVector d{0, 151, 49};
  BlockMatrix z{};
  z[1][1] = .75, z[2][1] = .25, z[1][2] = -.25, z[2][2] = .75;  // columns are the eigenvectors
  // The matrix goes out column by column: z[1][1], z[2][1], z[1][2], z[2][2]. The reader's vector
  // has the eigenvector as its first index, so vector[2][1] is z[1][2], the transposed order.
  write_result_block("AB.2", 2, d, z);
  EXPECT_EQ(test::read_file("AB.2"), " 2 \r\n 151 \r\n 49 \r\n .75 \r\n .25 \r\n-.25 \r\n .75 \r\n");
  const SingleSubBlockResult single = read_result_block<float>("AB.2", 2);
  EXPECT_EQ(single.energy[2], 49.0f);
  EXPECT_EQ(single.vector[2][1], -.25f);  // eigenvector 2, component 1
  // Stopping after the eigenvalues leaves the vectors at zero, although the file holds them.
  EXPECT_EQ(read_result_block<double>("AB.2", 0, ResultExtent::eigenvalues).vector[2][1], 0);

  // Result content read as a Hamiltonian: refused by the diagonalisation, read as it stands by HD.
  EXPECT_EQ(failure_text([&] { read_hamiltonian_block("AB.2", a, 2, ResultContent::refuse); }),
            "AB.2: holds eigenvalues and eigenvectors, not a Hamiltonian; write the Hamiltonian again with HA");
  // An expected size of 0 accepts the size in the file, which is returned.
  EXPECT_EQ(read_hamiltonian_block("AB.2", a, 0), 2);

  // A one-function sub-block is both contents: its eigenvector is the component 1, not read.
  test::write_file("AB.1", " 1 \r\n 157 \r\n");
  EXPECT_EQ(read_hamiltonian_block("AB.1", a, 0, ResultContent::refuse), 1);
  const SubBlockResult one = read_result_block<double>("AB.1", 1);
  EXPECT_EQ(one.energy[1], 157);
  EXPECT_EQ(one.vector[1][1], 1);

  EXPECT_EQ(failure_text([] { read_result_block<double>("AB.1", 2); }),
            "AB.1: sub-block of 1 functions; the parameter file gives 2");
  // No values follow the size, so the range check has to come before any of them is read.
  test::write_file("AB.9", " 36 \r\n");
  EXPECT_EQ(failure_text([] { read_result_block<float>("AB.9"); }), "AB.9: sub-block size 36 outside 1..35");
}

TEST(transition_code, encoded_and_decoded) {
  // The fraction is divided in single precision and then widened, so the expected value must be
  // formed the same way; 5.012 written as a double differs in its last digits.
  EXPECT_EQ(encode_transition_code(5, 12), 5 + static_cast<double>(12.0f / 1000.0f));
  struct Case {
    float code;
    int upper, lower;
  };
  // The lower state has to be rounded, not cut off: 2.001f is really about 2.00099993, whose
  // fraction times 1000 is .99993, and cutting that would give 0 instead of 1.
  for (const Case& c : {Case{5.012f, 5, 12}, Case{7.0119999f, 7, 12}, Case{2.001f, 2, 1}, Case{128.127f, 128, 127}}) {
    const StatePair pair = decode_transition_code(c.code);
    EXPECT_EQ(pair.upper, c.upper) << c.code;
    EXPECT_EQ(pair.lower, c.lower) << c.code;
  }
  // Every pair of state numbers of seven spins survives the trip through the line file's
  // single-precision reading.
  for (int upper = 2; upper <= kMaxFunctions; ++upper) {
    for (int lower = 1; lower < upper; ++lower) {
      const StatePair pair = decode_transition_code(static_cast<float>(encode_transition_code(upper, lower)));
      ASSERT_EQ(pair.upper, upper);
      ASSERT_EQ(pair.lower, lower) << upper;
    }
  }
}

TEST(transition_count, from_the_sub_block_sizes) {
  // The count is the sum of the products of neighbouring sizes: 1*3 + 3*3 + 3*1 = 15 for three
  // spins, and 7 + 147 + 735 + 1225 + 735 + 147 + 7 = 3003 for seven.
  const std::vector<float> one{1, 1}, three{1, 3, 3, 1}, seven{1, 7, 21, 35, 35, 21, 7, 1};
  EXPECT_EQ(transition_count(one), 1);
  EXPECT_EQ(transition_count(three), 15);
  EXPECT_EQ(transition_count(seven), kMaxLines);
}

TEST(line_file, read_stored_and_refused) {
  test::TempFolder folder;
  // Three numbers make a line: transition code, frequency, intensity.
  test::write_file("AB.lin", " 2.001 \r\n 103.5 \r\n .1 \r\n 3.001 \r\n 96.5 \r\n 1.9 \r\n");
  const SingleLineTable table = read_line_file("AB.lin", 2);
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[1].frequency, 96.5f);
  EXPECT_EQ(table.intensity_sum, .1f + 1.9f);

  // Stored: the single-precision values widened to double, so 0.1 comes back with the digits
  // of the float nearest to it.
  write_line_file("AB.lin", table.entries);
  const std::vector<std::string> lines = test::lines_of("AB.lin");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], " .1000000014901161 ");
  // Widening loses nothing: the stored digits read back to the very same float.
  EXPECT_EQ(read_line_file("AB.lin", 2).entries[0].intensity, .1f);

  EXPECT_EQ(failure_text([] { read_line_file("AB.lin", 3); }), "AB.lin: end of file before a value");
  // The file holds two lines, so this reason, rather than the end of file above, shows that the
  // limit is checked before reading.
  EXPECT_EQ(failure_text([] { read_line_file("AB.lin", kMaxLines + 1); }),
            "AB.lin: 3004 lines; the line table holds 3003");
}

TEST(data_set_files, a_name_with_a_control_character_is_refused_before_any_file_name_is_formed) {
  EXPECT_EQ(sub_block_file("TEST", 3), "TEST.3");
  // The length 5 is needed: built from the literal alone, the string would end at the zero byte
  // and be the harmless name TE.
  const std::string cut_short("TE\0ST", 5);
  EXPECT_EQ(failure_text([&] { parameter_file(cut_short); }),
            "TE\\x00ST: the data-set name holds a control character");
  EXPECT_EQ(failure_text([] { line_file("A\rB"); }), "A\\x0DB: the data-set name holds a control character");
}

}  // namespace
}  // namespace krv
