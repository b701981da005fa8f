// regions.cpp -- regions given and regions found
#include "regions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "failure.h"

namespace krv::fitting {
namespace {

std::string ppm_text(double ppm) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, ppm).ptr;
  return std::string(text, end);
}

double median_of(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

Region parse_region(std::string_view text) {
  const auto colon = text.find(':');
  Region region;
  auto read = [](std::string_view part, double& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return !part.empty() && error == std::errc() && end == part.data() + part.size() && std::isfinite(value);
  };
  if (colon == std::string_view::npos || !read(text.substr(0, colon), region.high_ppm) ||
      !read(text.substr(colon + 1), region.low_ppm)) {
    throw Failure("--region " + std::string(text) + ": not FROM:TO in ppm");
  }
  if (!(region.high_ppm > region.low_ppm)) {
    throw Failure("--region " + std::string(text) + ": FROM must be above TO (high:low ppm)");
  }
  return region;
}

std::vector<double> local_baseline(std::span<const double> intensity) {
  const int n = static_cast<int>(intensity.size());
  const int block = std::max(64, n / 512);
  const int blocks = (n + block - 1) / block;
  std::vector<double> medians(blocks);
  for (int k = 0; k < blocks; ++k) {
    const auto first = intensity.begin() + static_cast<std::ptrdiff_t>(k) * block;
    medians[k] = median_of(std::vector<double>(first, first + std::min(block, n - k * block)));
  }
  // A multiplet fills a few blocks at most; the median of the blocks around it is the baseline's.
  constexpr int kReach = 8;
  std::vector<double> baseline(n);
  for (int k = 0; k < blocks; ++k) {
    const int from = std::max(0, k - kReach), to = std::min(blocks, k + kReach + 1);
    const double level = median_of(std::vector<double>(medians.begin() + from, medians.begin() + to));
    std::fill(baseline.begin() + static_cast<std::ptrdiff_t>(k) * block,
              baseline.begin() + std::min(n, (k + 1) * block), level);
  }
  return baseline;
}

double noise_level(std::span<const double> intensity) {
  if (intensity.size() < 3) return 0;
  std::vector<double> differences(intensity.size() - 1);
  for (std::size_t i = 0; i + 1 < intensity.size(); ++i) differences[i] = intensity[i + 1] - intensity[i];
  const double centre = median_of(differences);
  for (double& d : differences) d = std::abs(d - centre);
  // 1.4826 turns the median absolute deviation of a normal distribution into its deviation.
  const double white = 1.4826 * median_of(std::move(differences)) / std::sqrt(2.0);
  // Neighbouring points of a zero-filled or apodised spectrum share their noise, which their
  // differences then hide: the deviation from the baseline tells it, taken below the baseline
  // only, where no line reaches.
  const std::vector<double> baseline = local_baseline(intensity);
  std::vector<double> deviations;
  for (std::size_t i = 0; i < intensity.size(); ++i) {
    if (intensity[i] < baseline[i]) deviations.push_back(baseline[i] - intensity[i]);
  }
  return deviations.empty() ? white : std::max(white, 1.4826 * median_of(std::move(deviations)));
}

std::vector<Region> signal_regions(const MeasuredSpectrum& spectrum, double spectrometer_mhz, const SignalSearch& search) {
  const auto& y = spectrum.intensity;
  const int n = spectrum.point_count();
  std::vector<Region> regions;
  if (n < 3) return regions;
  const double noise = noise_level(y);
  const std::vector<double> baseline = local_baseline(y);
  const double step_ppm = (spectrum.shift_ppm.front() - spectrum.shift_ppm.back()) / (n - 1);
  const int margin = static_cast<int>(std::ceil(search.margin_hz / spectrometer_mhz / step_ppm));
  // A spectrum without noise (calculated) has every point above the baseline that differs at all.
  auto above = [&](int i, double levels) { return y[i] - baseline[i] > levels * noise && y[i] > baseline[i]; };
  int last_end = -1;  // the stretch found last ends here (margin included)
  int i = 0;
  while (i < n) {
    if (!above(i, search.threshold)) {
      ++i;
      continue;
    }
    int first = i, last = i;
    while (first > 0 && above(first - 1, search.tail)) --first;
    while (last + 1 < n && above(last + 1, search.tail)) ++last;
    first = std::max(0, first - margin);
    last = std::min(n - 1, last + margin);
    if (!regions.empty() && first <= last_end + 1) {
      regions.back().low_ppm = spectrum.shift_ppm[last];
    } else {
      regions.push_back({spectrum.shift_ppm[first], spectrum.shift_ppm[last]});
    }
    last_end = last;
    i = last + 1;
  }
  return regions;
}

std::vector<int> region_points(const MeasuredSpectrum& spectrum, std::span<const Region> regions) {
  const auto& x = spectrum.shift_ppm;
  const double top = x.front(), bottom = x.back();
  std::vector<char> inside(x.size(), 0);
  for (const Region& region : regions) {
    const std::string name = ppm_text(region.high_ppm) + ":" + ppm_text(region.low_ppm);
    if (region.high_ppm > top || region.low_ppm < bottom) {
      throw Failure("region " + name + " reaches beyond the spectrum, " + ppm_text(top) + " to " + ppm_text(bottom) + " ppm");
    }
    // Shifts fall with the index: the first point at or below the high end, on to the low end.
    const auto first = std::lower_bound(x.begin(), x.end(), region.high_ppm, std::greater<>());
    const auto end = std::upper_bound(x.begin(), x.end(), region.low_ppm, std::greater<>());
    if (first >= end) throw Failure("region " + name + " holds no point of the spectrum");
    std::fill(inside.begin() + (first - x.begin()), inside.begin() + (end - x.begin()), 1);
  }
  std::vector<int> points;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i]) points.push_back(static_cast<int>(i));
  }
  return points;
}

}  // namespace krv::fitting
