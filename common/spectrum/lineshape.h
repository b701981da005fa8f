// lineshape.h -- the evenly spaced frequencies of a spectrum and the sum of its Lorentzian lines
//
// FrequencyGrid         points from the highest frequency down to the lowest, both ends exact
// SpectrumRange         what a grid is made from: the chosen ends in ppm or the lines' margin
// spectrum_grid()       the grid of a range, refusing one that holds no falling points
// lorentzian_sum()      one Lorentzian line per transition at every point, no tail cut
// intensity_floor()     the weakest intensity a line list keeps, relative to its strongest line
// coarse_spacing()      whether the points lie too far apart for the peaks to show their height
//
// Pure calculation: no file, no console. Frequencies in Hz, shifts in ppm.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "failure.h"

namespace krv {

/// `points` evenly spaced frequencies from first_hz down to last_hz, both ends exact.
struct FrequencyGrid {
  double first_hz = 0;  // the highest frequency, the spectrum's first point
  double last_hz = 0;   // the lowest
  int points = 0;       // at least 2

  double at(int j) const;    // point j, j = 0 .. points-1
  double step_hz() const;    // the spacing, above 0
};

/// The ends of a spectrum: chosen in ppm, or else the highest and the lowest line with a margin.
struct SpectrumRange {
  std::optional<double> from_ppm;  // the first, highest point
  std::optional<double> to_ppm;    // the last, lowest point
  double margin_hz = 0;            // beyond the highest and the lowest line, where no end is chosen
  int points = 0;
  /// How a refusal names the chosen ends (the options or the fields they came from).
  std::string_view from_name = "--from";
  std::string_view to_name = "--to";
};

/// A range whose ends do not fall or that is too narrow for its points: the chosen ends are at
/// fault, so a caller may report it as a fault of whatever chose them.
struct RangeFailure : Failure {
  using Failure::Failure;
};

/// The grid of `range` for lines from lowest_hz to highest_hz (both 0 when there are none): the
/// chosen ends converted from ppm with the spectrometer frequency, the others from the lines
/// with their margin. Raises a RangeFailure when the range holds no points in falling order.
FrequencyGrid spectrum_grid(double highest_hz, double lowest_hz, double spectrometer_mhz, const SpectrumRange& range);

/// The sum over all lines of intensity / (1 + (2 (x - frequency) / linewidth)^2) at every point
/// of the grid, in double precision: each line peaks at its intensity and has half of it at half
/// a linewidth from its frequency. No tail is cut: every line reaches every point. The lines
/// near a stretch of the grid are summed point by point; the others, whose sum is smooth over
/// that stretch, through its Chebyshev interpolant, which agrees with their direct sum to
/// rounding. frequency_hz[k] and intensity[k] are line k, in any order.
std::vector<double> lorentzian_sum(std::span<const double> frequency_hz, std::span<const double> intensity,
                                   double linewidth_hz, const FrequencyGrid& grid);

/// Lines weaker than this many times the strongest are left out by default: symmetry-forbidden
/// lines of 1e-30 would otherwise stretch the spectrum's range far beyond its multiplets.
inline constexpr double kDefaultMinIntensity = 1e-6;

/// The least intensity a line must have to be kept: min_relative (at least 0) times the strongest
/// line's; with min_relative 0 every line is kept, whatever its intensity.
double intensity_floor(std::span<const double> intensity, double min_relative);

/// True when the point spacing is more than a third of the linewidth: a line's peak may then fall
/// between two points, and the spectrum shows it too low.
bool coarse_spacing(const FrequencyGrid& grid, double linewidth_hz);

}  // namespace krv
