// measured_spectrum_test.cpp -- the three spectrum readers on small files the tests write, and the
// shared measured spectrum where it is present
#include "measured_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "regions.h"
#include "test_support.h"

namespace krv::fitting {
namespace {

namespace fs = std::filesystem;
using krv::test::TempFolder;
using krv::test::write_file;

// ---- Bruker ------------------------------------------------------------------------------------

struct BrukerCase {
  const char* name;
  int byte_order;
  // 2 selects doubles; the integer layout is 0.
  int data_type;
  // Power of two that scales integer data: -2 turns a stored 7 into 1.75, and 3 turns it into 56.
  int exponent;
};

// The sweep width of 4001 Hz over 400.1 MHz is 10 ppm, so a spectrum of `size` points starts at
// 10.5 ppm and steps down by 10 / size. With five points the shifts are 10.5, 8.5, 6.5, 4.5 and
// 2.5.
std::string procs_text(int size, int byte_order, int data_type, int exponent) {
  return "##TITLE= Parameter file\n##$BYTORDP= " + std::to_string(byte_order) + "\n##$DTYPP= " + std::to_string(data_type) +
         "\n##$NC_proc= " + std::to_string(exponent) + "\n##$OFFSET= 10.5\n##$SF= 400.1\n##$SI= " + std::to_string(size) +
         "\n##$SW_p= 4001\n##END=\n";
}

/// The bytes of `values` as 32-bit integers or doubles in the byte order asked for.
std::string data_bytes(const std::vector<std::int64_t>& values, int data_type, bool big_endian) {
  std::string bytes;
  for (const auto value : values) {
    char word[8];
    std::size_t width = 4;
    // Every type other than 2 is written as 32-bit integers, including the unsupported type 1, so
    // a file of that kind still has a plausible length.
    if (data_type == 2) {
      const double d = static_cast<double>(value);
      std::memcpy(word, &d, 8);
      width = 8;
    } else {
      const auto i = static_cast<std::int32_t>(value);
      std::memcpy(word, &i, 4);
    }
    // The word is in the host's order here, so it is turned round only when the order asked for
    // differs. That keeps the test files identical on hosts of either endianness.
    if (big_endian != (std::endian::native == std::endian::big)) std::reverse(word, word + width);
    // Only the used part of the word is appended: five values give 20 bytes as integers and 40 as
    // doubles. The length matters because the reader compares it with ##$SI.
    bytes.append(word, width);
  }
  return bytes;
}

TEST(bruker_reader, values_and_axis_in_every_layout) {
  const BrukerCase cases[] = {{"little-endian integers", 0, 0, -2},
                              {"big-endian integers", 1, 0, 3},
                              {"little-endian doubles", 0, 2, 0},
                              {"big-endian doubles", 1, 2, 0}};
  // These values expose a wrong byte order or a narrow product: 1 << 30 read with its bytes
  // reversed is 64, and scaled by 2^3 it is 8589934592, which no longer fits in 32 bits. Both
  // signs and zero are covered too.
  const std::vector<std::int64_t> raw{7, -3, 1 << 30, -(1 << 30), 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    fs::create_directories("exp/pdata/1");
    write_file("exp/pdata/1/procs", procs_text(5, c.byte_order, c.data_type, c.exponent));
    write_file("exp/pdata/1/1r", data_bytes(raw, c.data_type, c.byte_order == 1));
    // The experiment folder and the processed-data folder inside it must lead to the same
    // spectrum.
    for (const char* path : {"exp", "exp/pdata/1"}) {
      const MeasuredSpectrum spectrum = read_bruker(path);
      ASSERT_EQ(spectrum.point_count(), 5);
      // Has to stop the test when the frequency is absent, since the next line dereferences the
      // optional.
      ASSERT_TRUE(spectrum.spectrometer_mhz);
      EXPECT_EQ(*spectrum.spectrometer_mhz, 400.1);
      // A power of two scales these integers exactly in a double, so the intensities can be
      // compared for equality; the shifts involve rounded divisions and get a tolerance.
      const double factor = c.data_type == 2 ? 1 : std::ldexp(1.0, c.exponent);
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(spectrum.intensity[i], static_cast<double>(raw[i]) * factor) << i;
        EXPECT_NEAR(spectrum.shift_ppm[i], 10.5 - i * 4001.0 / (400.1 * 5), 1e-12) << i;
      }
    }
  }
}

TEST(bruker_reader, refuses_what_is_not_processed_data) {
  TempFolder folder;
  fs::create_directories("empty");
  fs::create_directories("short/pdata/1");
  write_file("short/pdata/1/procs", procs_text(5, 0, 0, 0));
  // Four integers where procs promises five: 16 bytes against 20.
  write_file("short/pdata/1/1r", data_bytes({1, 2, 3, 4}, 0, false));
  // Here procs and 1r lie directly in the folder named, so the refusal comes from the absent ##$SI
  // and not from a failed search for the files.
  fs::create_directories("nosize");
  write_file("nosize/procs", "##$SF= 400\n##$SW_p= 10\n##$OFFSET= 1\n");
  write_file("nosize/1r", data_bytes({1, 2}, 0, false));
  fs::create_directories("badtype");
  write_file("badtype/procs", procs_text(2, 0, 1, 0));
  write_file("badtype/1r", data_bytes({1, 2}, 0, false));
  const std::pair<const char*, const char*> cases[] = {
      {"empty", "empty: not Bruker processed data: no 1r and procs, here or in pdata/1"},
      {"short", "short/pdata/1/1r: holds 16 bytes, not the 20 of ##$SI 5 32-bit integers"},
      {"nosize", "nosize/procs: no ##$SI in procs"},
      {"badtype", "badtype/procs: ##$DTYPP is neither 0 (integers) nor 2 (doubles)"},
  };
  for (const auto& [path, reason] : cases) {
    try {
      read_bruker(path);
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << path << " was read";
    } catch (const Failure& failure) {
      // The conversion to std::string makes this a comparison of text; two char pointers would be
      // compared by address.
      EXPECT_EQ(std::string(failure.what()), reason);
    }
  }
}

// ---- JCAMP-DX ----------------------------------------------------------------------------------

/// Nine ordinates 1 2 3 3 3 -5 10 10 20 at 8 .. 0 ppm, written as XYDATA lines in each form.
const std::vector<double> kOrdinates{1, 2, 3, 3, 3, -5, 10, 10, 20};

std::string jcamp_text(const std::string& xydata, const std::string& units = "PPM", const std::string& extra = "") {
  const bool hz = units == "HZ";
  return "##TITLE=test\n##JCAMP-DX=5.01\n##DATA TYPE=NMR SPECTRUM\n##XUNITS=" + units + "\n##YUNITS=ARBITRARY UNITS\n" +
         extra + "##FIRSTX=" + (hz ? "800" : "8") + "\n##LASTX=0\n##NPOINTS=9\n##XYDATA=(X++(Y..Y))\n" + xydata +
         "##END=\n";
}

TEST(jcamp_reader, every_ordinate_form_gives_the_same_points) {
  // In SQZ a letter holds the sign and first digit: C is 3, e is -5, A0 is 10. A DUP letter counts
  // the value already written, so CU is 3 three times. In DIF, AJJ%% starts at 1 and adds 1, 1, 0,
  // 0, giving 1 2 3 3 3. The next line's C repeats that last 3 as a check and adds no point; then
  // q (-8), J5 (+15), % (0) and J0 (+10) give -5 10 10 20.
  const std::pair<const char*, std::string> forms[] = {
      {"AFFN", "8 1 2 3 3 3\n3 -5,10 10 20\n"},
      {"AFFN with signs and exponents", "8+1+2+3+3+3\n3-5 1.0E1 1e+1 2E1\n"},
      {"SQZ", "8ABCCC\n3eA0A0B0\n"},
      {"SQZ with DUP", "8ABCU\n3eA0TB0\n"},
      {"DIF with the Y-check", "8AJJ%%\n3CqJ5%J0\n"},
      {"DIF with DUP", "8AJJ%T\n3CqJ5%J0\n"},
  };
  for (const auto& [name, xydata] : forms) {
    SCOPED_TRACE(name);
    TempFolder folder;
    write_file("s.jdx", jcamp_text(xydata));
    const MeasuredSpectrum spectrum = read_jcamp("s.jdx");
    // Nine also shows that the Y-check ordinate was dropped; counted as a point, it would make
    // ten.
    ASSERT_EQ(spectrum.point_count(), 9);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(spectrum.intensity[i], kOrdinates[i]) << i;
      EXPECT_DOUBLE_EQ(spectrum.shift_ppm[i], 8.0 - i) << i;
    }
  }
}

TEST(jcamp_reader, dup_repeats_a_difference) {
  // A J U: 1, 2, then the difference +1 twice more.
  const XYDataLine line = decode_xydata_line("0AJU");
  EXPECT_EQ(line.y, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(line.ends_in_dif);
  // The closing @ is an SQZ zero, an ordinate in its own right, so the line no longer ends in a
  // difference even though it contains some.
  EXPECT_FALSE(decode_xydata_line("0AJU@").ends_in_dif);
}

TEST(jcamp_reader, hz_axis_scale_and_rising_order) {
  TempFolder folder;
  // At 100 MHz the 800 Hz start is 8 ppm and each step of 100 Hz is 1 ppm. The factor 0.5 halves
  // the ordinates, so the sixth, -5, becomes -2.5.
  write_file("hz.jdx", jcamp_text("800 1 2 3 3 3\n300 -5 10 10 20\n", "HZ", "##.OBSERVE FREQUENCY=100\n##YFACTOR=0.5\n"));
  MeasuredSpectrum spectrum = read_jcamp("hz.jdx");
  ASSERT_EQ(spectrum.point_count(), 9);
  EXPECT_EQ(spectrum.spectrometer_mhz, 100.0);
  EXPECT_DOUBLE_EQ(spectrum.shift_ppm[1], 7.0);
  EXPECT_EQ(spectrum.intensity[5], -2.5);
  // Rising abscissa: turned round, highest first.
  write_file("up.jdx", "##XUNITS=PPM\n##FIRSTX=0\n##LASTX=2\n##NPOINTS=3\n##XYDATA=(X++(Y..Y))\n0 5 6 7\n##END=\n");
  spectrum = read_jcamp("up.jdx");
  EXPECT_EQ(spectrum.shift_ppm, (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(spectrum.intensity, (std::vector<double>{7, 6, 5}));
  // Hz without the file's frequency: the spin system's.
  write_file("nofreq.jdx", jcamp_text("800 1 2 3 3 3\n300 -5 10 10 20\n", "HZ"));
  // The frequency passed in is used for the conversion: 800 Hz / 200 MHz = 4 ppm.
  EXPECT_DOUBLE_EQ(read_jcamp("nofreq.jdx", 200.0).shift_ppm[0], 4.0);
}

TEST(jcamp_reader, refuses_what_is_not_a_spectrum) {
  // The first case begins its second line with D (4) where the line before ended at 3. The count
  // case is one ordinate short, 5 + 4 - 1 = 8. In the DIF case J1 follows the abscissa directly,
  // so there is no ordinate to add the difference to.
  const std::pair<std::string, const char*> cases[] = {
      {jcamp_text("8AJJ%%\n3DqJ5%J0\n"), "s.jdx: line 11: the Y-check value does not repeat the last ordinate of the line before"},
      {jcamp_text("8 1 2 3 3 3\n3 -5 10 10\n"), "s.jdx: ##NPOINTS says 9 points, XYDATA holds 8"},
      {jcamp_text("8 1 2 3 3 3\n3 -5 10 10 20 #\n"), "s.jdx: line 11: a character of neither AFFN nor ASDF in XYDATA: '#'"},
      {jcamp_text("8 J1 2 3 3 3\n3 -5 10 10 20\n"), "s.jdx: line 10: a DIF value without an ordinate before it in XYDATA"},
      {"##TITLE=a peak table\n##PEAKTABLE=(XY..XY)\n1,2\n##END=\n", "s.jdx: not a JCAMP-DX spectrum: no ##XYDATA=(X++(Y..Y))"},
      {jcamp_text("800 1 2 3 3 3\n300 -5 10 10 20\n", "HZ"), "s.jdx: an abscissa in Hz without ##.OBSERVE FREQUENCY"},
      {"##XYDATA=(XY..XY)\n1 2\n", "s.jdx: line 1: only ##XYDATA=(X++(Y..Y)) is read, not (XY..XY)"},
  };
  for (const auto& [text, reason] : cases) {
    TempFolder folder;
    write_file("s.jdx", text);
    try {
      read_jcamp("s.jdx");
      ADD_FAILURE() << "read: " << text;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), reason);
    }
  }
}

// ---- CSV and the choice of reader -------------------------------------------------------------

TEST(csv_reader, ppm_and_hz_columns) {
  TempFolder folder;
  // CRLF line ends here, and a space after the header's comma in the other file, must both be
  // accepted.
  write_file("ppm.csv", "ppm,intensity\r\n7.5,1\r\n7.4,2.5\r\n7.3,-1\r\n");
  // The same three points as in the ppm file, at 100 MHz and in rising order: 730 to 750 Hz must
  // come out as 7.5 down to 7.3 ppm with the intensities reversed along with them.
  write_file("hz.csv", "hz, intensity\n730,-1\n740,2.5\n750,1\n");
  // A frequency of 0 stands for none given and is passed on as an empty optional.
  for (const auto& [path, mhz] : {std::pair{"ppm.csv", 0.0}, std::pair{"hz.csv", 100.0}}) {
    SCOPED_TRACE(path);
    const MeasuredSpectrum spectrum = read_spectrum(path, mhz > 0 ? std::optional(mhz) : std::nullopt);
    ASSERT_EQ(spectrum.point_count(), 3);
    EXPECT_NEAR(spectrum.shift_ppm[0], 7.5, 1e-12);
    EXPECT_NEAR(spectrum.shift_ppm[2], 7.3, 1e-12);
    EXPECT_EQ(spectrum.intensity, (std::vector<double>{1, 2.5, -1}));
  }
}

TEST(csv_reader, refuses_what_is_not_a_spectrum) {
  // No frequency is passed to the reader in this test, which is what makes the well-formed Hz file
  // a refusal.
  const std::pair<std::string, const char*> cases[] = {
      {"frequency_hz,weight\n1,2\n", "s.csv: not a spectrum: the first line must be ppm,intensity or hz,intensity"},
      {"ppm,intensity\n7.5,1\n7.4\n", "s.csv: line 3: not two numbers: 7.4"},
      {"ppm,intensity\n7.5,1\n7.5,2\n", "s.csv: its abscissa is not strictly monotonic"},
      {"ppm,intensity\n7.5,1\n", "s.csv: a spectrum needs at least 2 points"},
      {"hz,intensity\n1,1\n2,2\n", "s.csv: a spectrum in Hz needs the spectrometer frequency"},
      {"", "s.csv: an empty file, not a spectrum"},
  };
  for (const auto& [text, reason] : cases) {
    TempFolder folder;
    write_file("s.csv", text);
    try {
      read_spectrum("s.csv");
      ADD_FAILURE() << "read: " << text;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), reason);
    }
  }
}

TEST(spectrum_reader, a_missing_path_is_named) {
  TempFolder folder;
  try {
    read_spectrum("none.jdx");
    ADD_FAILURE();
  } catch (const Failure& failure) {
    // The reason is the system's own wording for a path that does not exist, put after the path as
    // it was given.
    EXPECT_EQ(std::string(failure.what()), "none.jdx: No such file or directory");
  }
}

// ---- the shared measured spectrum --------------------------------------------------------------

TEST(bruker_reader, shared_odcb_spectrum) {
  const fs::path packed = fs::path(KRV_SHARED_SPECTRA) / "ODCB/pdata/1/1r.xz";
  // The measured data is optional: without it, or without a working xz, the test is skipped and
  // does not fail.
  if (!fs::exists(packed)) GTEST_SKIP() << packed << " is not present";
  TempFolder folder;
  fs::create_directories("ODCB/pdata/1");
  // Only the intensities are compressed; procs is copied as it is, so that the reader finds the
  // two side by side.
  fs::copy_file(packed.parent_path() / "procs", "ODCB/pdata/1/procs");
  // The quotes keep a path with spaces as one argument for the shell.
  const std::string unpack = "xz -dc '" + packed.string() + "' > ODCB/pdata/1/1r";
  if (std::system(unpack.c_str()) != 0) GTEST_SKIP() << "xz could not unpack " << packed;
  const MeasuredSpectrum spectrum = read_spectrum("ODCB");
  // Must hold before front() and back() are used below.
  ASSERT_EQ(spectrum.point_count(), 524288);
  EXPECT_EQ(spectrum.shift_ppm.front(), 14.6229);
  // The sweep width covers 524288 steps, but the first and last points are only 524287 steps
  // apart, hence the last factor.
  EXPECT_NEAR(spectrum.shift_ppm.front() - spectrum.shift_ppm.back(), 5175.98343685301 / 300.13 * (524287.0 / 524288), 1e-9);
  // The two multiplets, 7.56 to 7.49 and 7.35 to 7.28 ppm, stand far above the noise, and the
  // regions found above it hold them.
  const double noise = noise_level(spectrum.intensity);
  const auto regions = signal_regions(spectrum, 300.13);
  for (const auto& [high, low] : {std::pair{7.562, 7.486}, std::pair{7.352, 7.275}}) {
    double tallest = 0;
    for (int i = 0; i < spectrum.point_count(); ++i) {
      // Both ends count as inside. The maximum starts at 0, so a window without a positive point
      // cannot pass the check against the noise.
      if (spectrum.shift_ppm[i] <= high && spectrum.shift_ppm[i] >= low) tallest = std::max(tallest, spectrum.intensity[i]);
    }
    EXPECT_GT(tallest, 1000 * noise) << high;
    // One single region has to hold the multiplet, with 0.02 ppm of slack at each edge: for the
    // first, it must reach up to at least 7.542 and down to at most 7.506. The width limit of 0.3
    // ppm rejects a region that holds the multiplet merely by covering much of the spectrum.
    EXPECT_TRUE(std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
      return r.high_ppm >= high - 0.02 && r.low_ppm <= low + 0.02 && r.high_ppm - r.low_ppm < 0.3;
    })) << high;
  }
}

}  // namespace
}  // namespace krv::fitting
