// regions.h -- where a measured spectrum is compared with the calculated one
//
// Region            a stretch of chemical shift, high end first (ppm)
// parse_region()    the text FROM:TO of --region
// noise_level()     the noise of a spectrum, robust against its signals
// signal_regions()  without --region: the stretches where the signal stands above the noise
// region_points()   the points the regions hold, refused where a region lies outside the spectrum
//                   or holds no point
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "measured_spectrum.h"

namespace krv::fitting {

struct Region {
  double high_ppm = 0;
  double low_ppm = 0;
};

/// "7.56:7.49": two numbers, the first above the second. Raises a Failure naming the text.
Region parse_region(std::string_view text);

/// The standard deviation of the noise, robust against the lines: the median absolute deviation
/// of the point-to-point differences (which a line changes only on its flanks) scaled to a normal
/// distribution's and divided by sqrt(2), or where the noise of neighbouring points is shared (a
/// zero-filled spectrum) the larger median deviation below the local baseline.
double noise_level(std::span<const double> intensity);

/// How far signal_regions() looks for the signal and widens what it finds.
struct SignalSearch {
  double threshold = 8;  // a signal point stands this many noise levels above the baseline
  double tail = 2;       // a stretch reaches on while its points stand this many above it
  double margin_hz = 2;  // and then this much further on each side
};

/// The baseline of a spectrum whose baseline wanders: the median of a block of points, taken as
/// the median over the blocks around it.
std::vector<double> local_baseline(std::span<const double> intensity);

/// The stretches above the noise, highest first: points standing `threshold` noise levels above
/// the baseline (local_baseline()), each stretch extended while its points stay `tail` levels above it,
/// widened by `margin_hz` and merged where they meet. Empty for a spectrum of noise alone.
std::vector<Region> signal_regions(const MeasuredSpectrum& spectrum, double spectrometer_mhz,
                                   const SignalSearch& search = {});

/// The indices of the points inside the regions, rising, each point once though regions overlap.
/// Raises a Failure for a region reaching beyond the spectrum's ends or holding no point.
std::vector<int> region_points(const MeasuredSpectrum& spectrum, std::span<const Region> regions);

}  // namespace krv::fitting
