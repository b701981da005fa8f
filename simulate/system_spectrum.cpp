// system_spectrum.cpp -- one spin system: read, checked against the memory, calculated, and its
// line list, spectrum and drawing made as texts
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine_system.h"
#include "jcamp_file.h"
#include "krvsim.h"
#include "line_csv.h"
#include "shortest_digits.h"
#include "version.h"

namespace krv::simulate {

// ---- the rows of the line list --------------------------------------------------------------

std::vector<SpectrumRow> spectrum_rows(std::span<const calculation::Line> lines, bool pairs, double min_intensity) {
  // Frequency and place side by side, so that the sort reads no line but its own pair; lines of
  // one frequency keep their order.
  std::vector<std::pair<double, std::size_t>> order(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) order[k] = {lines[k].frequency_hz, k};
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  std::vector<SpectrumRow> rows;
  rows.reserve(lines.size());
  for (const auto& [frequency, k] : order) {
    const calculation::Line& line = lines[k];
    if (!pairs && !rows.empty() && rows.back().frequency_hz - line.frequency_hz <= kSameFrequencyHz) {
      rows.back().intensity += line.intensity;
    } else {
      rows.push_back({line.frequency_hz, line.intensity, line.upper, line.lower});
    }
  }
  std::vector<double> intensity(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) intensity[r] = rows[r].intensity;
  const double floor = intensity_floor(intensity, min_intensity);
  std::erase_if(rows, [floor](const SpectrumRow& row) { return !(row.intensity >= floor); });
  return rows;
}

// ---- the engine's memory -----------------------------------------------------

namespace {

double binomial(int n, int k) {
  double value = 1;
  for (int i = 1; i <= k; ++i) value = value * (n - k + i) / i;
  return value;
}

}  // namespace

double bytes_needed(int spins) {
  // Every sub-block's eigenvectors are kept (sum over k of C(n,k)^2 = C(2n,n) values), the
  // largest sub-block is built and solved with about two more of its size, and every transition
  // between neighbouring sub-blocks (C(2n,n+1) of them) is a line of 32 bytes and a row.
  const double largest = binomial(spins, spins / 2);
  return 8 * (binomial(2 * spins, spins) + 2 * largest * largest) + 56 * binomial(2 * spins, spins + 1);
}

int spin_limit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const double memory = pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 4e9;
  int spins = 1;
  while (spins < kMaxFileSpins && bytes_needed(spins + 1) <= memory) ++spins;
  return spins;
}

void check_spin_count(const SpinSystemFile& system) {
  static const int limit = spin_limit();
  const int n = system.spin_count();
  if (n > limit) {
    throw SpinSystemFailure(std::to_string(n) + " spins: more than the memory of this machine allows (about " +
                            shortest_text(std::round(bytes_needed(n) / 1e8) / 10) + " GB; at most " +
                            std::to_string(limit) + " spins here)");
  }
}

// ---- one system -----------------------------------------------------------------------------

namespace {

/// The spectrum's range: the command line's values before the file's, each refusal naming where
/// the end came from.
SpectrumRange spectrum_range(const SpinSystemFile& system, const SimulateOptions& options, double linewidth_hz) {
  SpectrumRange range;
  range.margin_hz = 20 * linewidth_hz;
  range.points = options.points ? *options.points : system.points ? *system.points : 65536;
  range.from_ppm = options.from_ppm ? options.from_ppm : system.from_ppm;
  range.to_ppm = options.to_ppm ? options.to_ppm : system.to_ppm;
  range.from_name = options.from_ppm ? "--from" : "from_ppm";
  range.to_name = options.to_ppm ? "--to" : "to_ppm";
  return range;
}

std::string title_of(const SystemText& input, const SpinSystemFile& system) {
  return system.name.empty() ? input.stem : system.name;
}

}  // namespace

SystemFiles simulate_system(const SystemText& input, const SimulateOptions& options) {
  return system_files(input, read_spin_system(input.text), options);
}

SystemFiles system_files(const SystemText& input, const SpinSystemFile& system, const SimulateOptions& options) {
  check_spin_count(system);
  if (!options.data_set.empty()) {
    if (const auto refusal = data_set_refusal(system)) throw SpinSystemFailure(*refusal);
  }
  const calculation::SpinSystem engine = engine_system(system);
  // With their states the lines must be numbered in the whole system's states, so it is solved
  // as one; without, each connected group of spins on its own.
  const std::vector<calculation::Line> lines = options.pairs
                                                   ? calculation::lines_of(calculation::solve_system(engine))
                                                   : calculation::calculate(engine).lines;
  const std::vector<SpectrumRow> rows = spectrum_rows(lines, options.pairs, options.min_intensity);

  SystemFiles result;
  result.name = system.name;
  std::vector<CsvLine> csv;
  csv.reserve(rows.size());
  for (const SpectrumRow& row : rows) csv.push_back({row.upper, row.lower, row.frequency_hz, row.intensity});
  result.files.emplace_back(".csv", csv_text(csv, system.spectrometer_mhz,
                                             options.pairs ? CsvStates::shown : CsvStates::left_out));
  if (!options.data_set.empty()) result.data_set = suite_data_set(system);
  if (options.lines_only) return result;

  const double linewidth = options.linewidth_hz ? *options.linewidth_hz : system.linewidth_hz;
  const double highest = rows.empty() ? 0 : rows.front().frequency_hz;
  const double lowest = rows.empty() ? 0 : rows.back().frequency_hz;
  FrequencyGrid grid;
  try {
    grid = spectrum_grid(highest, lowest, system.spectrometer_mhz, spectrum_range(system, options, linewidth));
  } catch (const RangeFailure& failure) {
    throw SpinSystemFailure(failure.what());
  }
  if (coarse_spacing(grid, linewidth)) {
    result.warning = "the points lie " + shortest_text(grid.step_hz()) + " Hz apart, more than a third of the linewidth " +
                     shortest_text(linewidth) + " Hz; the peaks come out too low";
  }
  std::vector<double> frequency(rows.size()), intensity(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    frequency[r] = rows[r].frequency_hz;
    intensity[r] = rows[r].intensity;
  }
  const std::vector<double> spectrum = lorentzian_sum(frequency, intensity, linewidth, grid);

  const std::string title = title_of(input, system);
  JcampSpectrum jcamp;
  jcamp.head = {title + ": calculated spectrum, linewidth " + shortest_text(linewidth) + " Hz",
                "KORIVEN " + std::string(kProgramName) + " " + std::string(kSuiteVersion), system.spectrometer_mhz,
                system.nucleus};
  jcamp.linewidth_hz = linewidth;
  jcamp.grid = grid;
  jcamp.ordinates = spectrum;
  result.files.emplace_back(".jdx", jcamp_text(jcamp));
  result.files.emplace_back(".svg", svg_text(title, system.spectrometer_mhz, grid, spectrum));
  return result;
}

}  // namespace krv::simulate
