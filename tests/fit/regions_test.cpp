// regions_test.cpp -- regions given on the command line and found above the noise
#include "regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace krv::fitting {
namespace {

/// Points from 8 down to 0 ppm (step 0.001 ppm, 0.1 Hz at 100 MHz): Lorentzian lines of width
/// 1 Hz at the shifts given, height 1000, on a baseline of 5 with Gaussian noise of 2.
MeasuredSpectrum noisy_spectrum(const std::vector<double>& line_ppm, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 2);
  MeasuredSpectrum spectrum;
  for (int i = 0; i <= 8000; ++i) {
    const double ppm = 8 - i * 0.001;
    double y = 5 + noise(random);
    for (const double f : line_ppm) {
      const double u = (ppm - f) * 100 / 0.5;  // in half-widths
      y += 1000 / (1 + u * u);
    }
    spectrum.shift_ppm.push_back(ppm);
    spectrum.intensity.push_back(y);
  }
  return spectrum;
}

TEST(regions, parse_from_to) {
  const Region region = parse_region("7.56:7.49");
  EXPECT_EQ(region.high_ppm, 7.56);
  EXPECT_EQ(region.low_ppm, 7.49);
  const std::pair<const char*, const char*> refused[] = {
      {"7.49:7.56", "--region 7.49:7.56: FROM must be above TO (high:low ppm)"},
      {"7.5", "--region 7.5: not FROM:TO in ppm"},
      {"7.5:", "--region 7.5:: not FROM:TO in ppm"},
      {"a:b", "--region a:b: not FROM:TO in ppm"},
      {"7.5:7.5", "--region 7.5:7.5: FROM must be above TO (high:low ppm)"},
  };
  for (const auto& [text, reason] : refused) {
    try {
      parse_region(text);
      ADD_FAILURE() << text;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), reason);
    }
  }
}

TEST(regions, noise_level_ignores_the_lines) {
  // Three lines 500 noise levels tall whose flanks stand above the noise at a tenth of the points:
  // the estimate stays within 10 %.
  for (const unsigned seed : {1u, 2u, 3u}) {
    const MeasuredSpectrum spectrum = noisy_spectrum({7.5, 7.2, 6.5}, seed);
    EXPECT_NEAR(noise_level(spectrum.intensity), 2.0, 0.2) << seed;
  }
}

TEST(regions, found_above_the_noise_widened_and_merged) {
  // Two lines 2 Hz apart merge into one region; a third stands alone.
  const MeasuredSpectrum spectrum = noisy_spectrum({7.51, 7.49, 6.5});
  const auto regions = signal_regions(spectrum, 100);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_GT(regions[0].high_ppm, 7.51 + 0.02);  // the flanks and the 2 Hz margin
  EXPECT_LT(regions[0].low_ppm, 7.49 - 0.02);
  EXPECT_LT(regions[0].high_ppm, 7.7);  // but not the whole spectrum
  EXPECT_GT(regions[1].high_ppm, 6.52);
  EXPECT_LT(regions[1].low_ppm, 6.48);
  EXPECT_TRUE(signal_regions(noisy_spectrum({}), 100).empty());
}

TEST(regions, points_of_the_regions) {
  const MeasuredSpectrum spectrum = noisy_spectrum({});
  // Overlapping regions hold each point once; the ends of the spectrum are inside.
  const std::vector<Region> regions{{8, 7.9995}, {7.0015, 6.9995}, {7.0005, 6.9985}};
  EXPECT_EQ(region_points(spectrum, regions), (std::vector<int>{0, 999, 1000, 1001}));
  const std::vector<Region> whole{{8, 0}};
  EXPECT_EQ(region_points(spectrum, whole).size(), 8001u);
  const std::pair<Region, const char*> refused[] = {
      {{8.1, 7.5}, "region 8.1:7.5 reaches beyond the spectrum, 8 to 0 ppm"},
      {{0.5, -0.1}, "region 0.5:-0.1 reaches beyond the spectrum, 8 to 0 ppm"},
      {{7.00049, 7.00041}, "region 7.00049:7.00041 holds no point of the spectrum"},
  };
  for (const auto& [region, reason] : refused) {
    try {
      region_points(spectrum, std::vector<Region>{region});
      ADD_FAILURE() << reason;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), reason);
    }
  }
}

}  // namespace
}  // namespace krv::fitting
