// export_files.cpp -- the data set's spectrum and line list as the shared file texts
#include <string>
#include <utility>
#include <vector>

#include "jcamp_file.h"
#include "krvexport.h"
#include "line_csv.h"
#include "version.h"

namespace krv::exporting {

// Works out the frequency grid and the summed spectrum of a line list, and puts both into JCAMP-DX
// and CSV texts through the shared writers; the texts are returned, and no file is written here.
// The grid comes first, the spectrum is summed on it, and jcamp_text() needs that same grid beside
// the ordinates. The highest frequency is taken from the front of the list and the lowest from the
// back, so the lines must be sorted by falling frequency; an empty list gives 0 for both.
FrequencyGrid spectrum_grid(const CalculatedDataSet& data_set, const ExportOptions& options) {
  SpectrumRange range;
  range.from_ppm = options.from_ppm;
  range.to_ppm = options.to_ppm;
  // The margin follows the linewidth: with the 20 linewidths named in the usage text, 0.5 Hz
  // leaves 10 Hz beyond the outermost lines.
  range.margin_hz = kRangeMargin * options.linewidth_hz;
  range.points = options.points;
  const double highest = data_set.lines.empty() ? 0 : data_set.lines.front().frequency_hz;
  const double lowest = data_set.lines.empty() ? 0 : data_set.lines.back().frequency_hz;
  try {
    return krv::spectrum_grid(highest, lowest, data_set.spectrometer_mhz, range);
  } catch (const RangeFailure& failure) {
    // The ends that fail are those of --from and --to, or the points of --points.
    throw UsageFailure(failure.what());
  }
}

std::vector<double> lorentzian_sum(std::span<const SpectrumLine> lines, double linewidth_hz,
                                   const FrequencyGrid& grid) {
  // The shared sum takes two parallel arrays, so one index must mean the same line in both.
  std::vector<double> frequency, intensity;
  frequency.reserve(lines.size());
  intensity.reserve(lines.size());
  for (const SpectrumLine& line : lines) {
    frequency.push_back(line.frequency_hz);
    intensity.push_back(line.intensity);
  }
  return krv::lorentzian_sum(frequency, intensity, linewidth_hz, grid);
}

namespace {

// The spectrum and the peak table both take their head from here, so between them only the title
// differs.
JcampHead head(const ExportOptions& options, double spectrometer_mhz, std::string title) {
  return {std::move(title), "KORIVEN " + std::string(kProgramName) + " " + std::string(kSuiteVersion),
          spectrometer_mhz, options.nucleus};
}

}  // namespace

std::string jcamp_text(const ExportOptions& options, double spectrometer_mhz, const FrequencyGrid& grid,
                       std::span<const double> spectrum) {
  JcampSpectrum file;
  file.head = head(options, spectrometer_mhz,
                   options.data_set + ": calculated spectrum, linewidth " + shortest_text(options.linewidth_hz) + " Hz");
  file.linewidth_hz = options.linewidth_hz;
  file.grid = grid;
  file.ordinates = spectrum;
  return krv::jcamp_text(file);
}

std::string csv_text(std::span<const SpectrumLine> lines, double spectrometer_mhz) {
  std::vector<CsvLine> rows;
  rows.reserve(lines.size());
  for (const SpectrumLine& line : lines) rows.push_back({line.upper, line.lower, line.frequency_hz, line.intensity});
  return krv::csv_text(rows, spectrometer_mhz);
}

std::string peak_text(const ExportOptions& options, const CalculatedDataSet& data_set) {
  std::vector<double> frequency, intensity;
  for (const SpectrumLine& line : data_set.lines) {
    frequency.push_back(line.frequency_hz);
    intensity.push_back(line.intensity);
  }
  JcampPeaks file;
  file.head = head(options, data_set.spectrometer_mhz, options.data_set + ": calculated lines");
  file.frequency_hz = frequency;
  file.intensity = intensity;
  return jcamp_peak_text(file);
}

}  // namespace krv::exporting
