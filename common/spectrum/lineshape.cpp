// lineshape.cpp -- the frequency grid of a spectrum and the sum of the Lorentzian lines on it
#include "lineshape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "shortest_digits.h"

namespace krv {

// ---- the grid -------------------------------------------------------------------------------

double FrequencyGrid::at(int j) const {
  // lerp gives both ends exactly and never steps back between them.
  return std::lerp(first_hz, last_hz, static_cast<double>(j) / (points - 1));
}

double FrequencyGrid::step_hz() const { return (first_hz - last_hz) / (points - 1); }

namespace {

std::string ppm_text(double ppm) { return shortest_text(ppm) + " ppm"; }

/// A frequency in Hz from a chosen end, refused when it overflows.
double chosen_hz(std::string_view name, double ppm, double spectrometer_mhz) {
  const double hz = ppm * spectrometer_mhz;
  if (!std::isfinite(hz)) throw RangeFailure(std::string(name) + " " + shortest_text(ppm) + ": beyond every frequency");
  return hz;
}

}  // namespace

FrequencyGrid spectrum_grid(double highest_hz, double lowest_hz, double spectrometer_mhz, const SpectrumRange& range) {
  const double mhz = spectrometer_mhz;
  const std::string from_name(range.from_name);
  const std::string to_name(range.to_name);
  FrequencyGrid grid;
  grid.points = range.points;
  grid.first_hz = range.from_ppm ? chosen_hz(from_name, *range.from_ppm, mhz)
                                 : checked(highest_hz + range.margin_hz, "the spectrum's high end");
  grid.last_hz = range.to_ppm ? chosen_hz(to_name, *range.to_ppm, mhz)
                              : checked(lowest_hz - range.margin_hz, "the spectrum's low end");

  if (!(grid.first_hz > grid.last_hz)) {
    if (range.from_ppm && range.to_ppm) {
      throw RangeFailure(from_name + " " + shortest_text(*range.from_ppm) + " " + to_name + " " +
                         shortest_text(*range.to_ppm) + ": " + from_name + " must be above " + to_name +
                         " (the spectrum runs from high to low ppm)");
    }
    if (range.from_ppm) {
      throw RangeFailure(from_name + " " + shortest_text(*range.from_ppm) + ": not above the spectrum's low end, " +
                         ppm_text(grid.last_hz / mhz));
    }
    if (range.to_ppm) {
      throw RangeFailure(to_name + " " + shortest_text(*range.to_ppm) + ": not below the spectrum's high end, " +
                         ppm_text(grid.first_hz / mhz));
    }
  }
  // Every point must lie below the one before it: a range that is too narrow for its points (or
  // for the digits of its frequencies) would repeat them.
  bool falling = grid.first_hz > grid.last_hz && std::isfinite(grid.first_hz - grid.last_hz);
  for (int j = 1; falling && j < grid.points; ++j) falling = grid.at(j) < grid.at(j - 1);
  if (!falling) {
    throw RangeFailure("the range from " + ppm_text(grid.first_hz / mhz) + " to " + ppm_text(grid.last_hz / mhz) +
                       " is too narrow for " + std::to_string(grid.points) + " points");
  }
  return grid;
}

double intensity_floor(std::span<const double> intensity, double min_relative) {
  if (!(min_relative > 0)) return -std::numeric_limits<double>::infinity();
  double strongest = 0;
  for (const double value : intensity) strongest = std::max(strongest, value);
  return min_relative * strongest;
}

bool coarse_spacing(const FrequencyGrid& grid, double linewidth_hz) { return grid.step_hz() > linewidth_hz / 3; }

// ---- the sum of the lines -------------------------------------------------------------------
//
// Every line reaches every point, but the sum is not formed line by point (3003 lines at 65536
// points would take a fifth of a second). The grid is cut into boxes of equal point count. For
// one box, the lines within one box width of it (its near lines) are added point by point; the
// others lie at least a box width away, so that their sum is an analytic function over the box
// whose nearest singularities (at frequency ± i half-width) are three half-box-widths from its
// centre or further. That sum is formed exactly at kNodes Chebyshev points of the box and
// interpolated: its Chebyshev coefficients fall by (3 + sqrt 8)^-k at least, and after kNodes
// terms the interpolant agrees with the direct sum to rounding (about 1e-14 of the spectrum's
// maximum for 3003 lines and linewidths from 0.01 to 300 Hz, against a long-double sum).

namespace {

constexpr int kNodes = 16;

/// Adds the lines [first, last) at the `count` points x to y: the Lorentzian of height I and full
/// width w at half height, I / (1 + (2 (x - f) / w)^2), with scale = 2 / w. Nearly all the time
/// of the export goes here: x and y are marked as not overlapping, so that the inner loop becomes
/// vector divisions (common/CMakeLists.txt).
void add_lines(const double* frequency, const double* intensity, std::size_t first, std::size_t last,
               const double* __restrict x, double* __restrict y, std::size_t count, double scale) {
  for (std::size_t k = first; k < last; ++k) {
    const double f = frequency[k];
    const double height = intensity[k];
    for (std::size_t j = 0; j < count; ++j) {
      const double u = (x[j] - f) * scale;
      y[j] += height / (1 + u * u);
    }
  }
}

/// cos(pi k (m + 1/2) / kNodes): the Chebyshev polynomial T_k at node m.
struct ChebyshevTable {
  std::array<std::array<double, kNodes>, kNodes> t{};
  ChebyshevTable() {
    for (int k = 0; k < kNodes; ++k) {
      for (int m = 0; m < kNodes; ++m) t[k][m] = std::cos(std::numbers::pi * k * (m + 0.5) / kNodes);
    }
  }
};

/// Points per box: the far lines cost kNodes sums over all lines per box, the near lines the
/// box's points times at most three boxes' worth of lines; the two balance at sqrt(3 points /
/// kNodes) boxes. A box is never smaller than twice the nodes it is interpolated from.
std::size_t box_points(std::size_t points) {
  const double boxes = std::sqrt(3.0 * static_cast<double>(points) / kNodes);
  const auto size = static_cast<std::size_t>(std::ceil(static_cast<double>(points) / boxes));
  return std::max<std::size_t>(size, 2 * kNodes);
}

/// The line arrays in falling frequency, for the inner loops.
struct LineArrays {
  std::vector<double> frequency;
  std::vector<double> intensity;
};

LineArrays falling_lines(std::span<const double> frequency_hz, std::span<const double> intensity) {
  std::vector<std::size_t> order(frequency_hz.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return frequency_hz[a] > frequency_hz[b]; });
  LineArrays arrays;
  arrays.frequency.reserve(order.size());
  arrays.intensity.reserve(order.size());
  for (const std::size_t k : order) {
    arrays.frequency.push_back(frequency_hz[k]);
    arrays.intensity.push_back(intensity[k]);
  }
  return arrays;
}

/// Adds the far lines [0, near_first) and [near_last, N) to the box's points y through the
/// Chebyshev interpolant of their sum over the box.
void add_far_lines(const LineArrays& lines, std::size_t near_first, std::size_t near_last, const double* x,
                   double* y, std::size_t count, double scale, const ChebyshevTable& chebyshev) {
  const double high = x[0];
  const double low = x[count - 1];
  const double middle = (high + low) / 2;
  const double half = (high - low) / 2;
  std::array<double, kNodes> nodes{};
  for (int m = 0; m < kNodes; ++m) nodes[m] = middle + half * chebyshev.t[1][m];
  std::array<double, kNodes> sum{};
  const double* f = lines.frequency.data();
  const double* height = lines.intensity.data();
  add_lines(f, height, 0, near_first, nodes.data(), sum.data(), kNodes, scale);
  add_lines(f, height, near_last, lines.frequency.size(), nodes.data(), sum.data(), kNodes, scale);

  std::array<double, kNodes> coefficient{};
  for (int k = 0; k < kNodes; ++k) {
    double c = 0;
    for (int m = 0; m < kNodes; ++m) c += sum[m] * chebyshev.t[k][m];
    coefficient[k] = 2 * c / kNodes;
  }
  coefficient[0] /= 2;
  // Clenshaw's recurrence for the sum of coefficient[k] T_k(s), s the point's place in the box
  // from -1 (low) to 1 (high).
  for (std::size_t j = 0; j < count; ++j) {
    const double s = (x[j] - middle) / half;
    double b1 = 0, b2 = 0;
    for (int k = kNodes - 1; k >= 1; --k) {
      const double b0 = 2 * s * b1 - b2 + coefficient[k];
      b2 = b1;
      b1 = b0;
    }
    y[j] += s * b1 - b2 + coefficient[0];
  }
}

}  // namespace

std::vector<double> lorentzian_sum(std::span<const double> frequency_hz, std::span<const double> intensity,
                                   double linewidth_hz, const FrequencyGrid& grid) {
  const auto points = static_cast<std::size_t>(grid.points);
  std::vector<double> x(points);
  for (std::size_t j = 0; j < points; ++j) x[j] = grid.at(static_cast<int>(j));
  std::vector<double> y(points, 0.0);

  const LineArrays falling = falling_lines(frequency_hz, intensity);
  const double* f = falling.frequency.data();
  const double* height = falling.intensity.data();
  const std::size_t count = falling.frequency.size();
  const double scale = 2 / linewidth_hz;
  static const ChebyshevTable chebyshev;

  const std::size_t size = box_points(points);
  const double margin = static_cast<double>(size) * grid.step_hz();
  for (std::size_t start = 0; start < points; start += size) {
    const std::size_t box = std::min(size, points - start);
    const double high = x[start] + margin;
    const double low = x[start + box - 1] - margin;
    // The near lines, low <= f <= high, lie together in falling order.
    const std::size_t near_first =
        static_cast<std::size_t>(std::partition_point(f, f + count, [high](double v) { return v > high; }) - f);
    const std::size_t near_last =
        static_cast<std::size_t>(std::partition_point(f, f + count, [low](double v) { return v >= low; }) - f);
    const std::size_t near_end = std::max(near_first, near_last);
    if (near_first > 0 || near_end < count) {
      if (box > kNodes) {
        add_far_lines(falling, near_first, near_end, x.data() + start, y.data() + start, box, scale, chebyshev);
      } else {
        // Too few points to gain from the interpolant (the grid's last box).
        add_lines(f, height, 0, near_first, x.data() + start, y.data() + start, box, scale);
        add_lines(f, height, near_end, count, x.data() + start, y.data() + start, box, scale);
      }
    }
    add_lines(f, height, near_first, near_end, x.data() + start, y.data() + start, box, scale);
  }
  for (double& value : y) checked(value, "the spectrum");
  return y;
}

}  // namespace krv
