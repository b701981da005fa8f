// fit_bench.cpp -- krvfit's lineshape fit, end to end in one process
//
// odcb/threads    the measured 300 MHz AA'BB' spectrum of ../shared/spectra/ODCB (unpacked into a
//                 temporary folder; skipped where it is absent) from its start, equivalent shifts
//                 and couplings shared, the two regions of the spectrum's folder
// seven/threads   a seven-spin system at 300 MHz (an aromatic ring and its neighbours, 21 coupled
//                 pairs) over 34,000 region points, from a start 2 to 5 Hz off in every shift and
//                 0.5 Hz in every coupling, lines 0.2 Hz wide, noise of 0.5 % and a baseline offset
// Counters: r_factor (%), iterations, points, and worst_sigma: the largest |fitted - true| in
// standard errors over the shifts and couplings (seven only); a run whose fit does not come back
// to the truth says so in its label.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine_lines.h"
#include "krvfit.h"
#include "lineshape_fit.h"
#include "measured_spectrum.h"
#include "regions.h"

namespace {

using namespace krv;
using namespace krv::fitting;
namespace fs = std::filesystem;

calculation::SpinSystem engine_of(const SpinSystemFile& file) {
  calculation::SpinSystem system;
  system.spectrometer_mhz = file.spectrometer_mhz;
  system.labels = file.labels;
  system.shift_ppm = file.shift_ppm;
  system.coupling_hz = file.coupling_matrix();
  return system;
}

// ---- ODCB ---------------------------------------------------------------------------------------

const fs::path& odcb_folder() {
  static const fs::path folder = [] {
    const fs::path packed = fs::path(KRV_SHARED_SPECTRA) / "ODCB/pdata/1/1r.xz";
    if (!fs::exists(packed)) return fs::path();
    const fs::path target = fs::temp_directory_path() / ("krvfit_bench_" + std::to_string(::getpid())) / "ODCB";
    fs::create_directories(target / "pdata/1");
    fs::copy_file(packed.parent_path() / "procs", target / "pdata/1/procs", fs::copy_options::overwrite_existing);
    const std::string unpack = "xz -dc '" + packed.string() + "' > '" + (target / "pdata/1/1r").string() + "'";
    if (std::system(unpack.c_str()) != 0) return fs::path();
    return target;
  }();
  return folder;
}

void odcb(benchmark::State& state) {
  if (odcb_folder().empty()) {
    state.SkipWithError("../shared/spectra/ODCB is not present");
    return;
  }
  const SpinSystemFile start = read_spin_system(R"({"spectrometer_mhz": 300.13,
    "spins": [{"label": "A", "shift_ppm": 7.523406523839669}, {"label": "A'", "shift_ppm": 7.523406523839669},
              {"label": "B", "shift_ppm": 7.313497484423417}, {"label": "B'", "shift_ppm": 7.313497484423417}],
    "couplings_hz": [["A", "A'", 0.5], ["A", "B", 7.5], ["A", "B'", 2.5], ["A'", "B", 2.5], ["A'", "B'", 7.5], ["B", "B'", 7.5]],
    "linewidth_hz": 0.1})");
  const ParameterTable table(fit_parameters(start), {}, {{"A", "A'"}, {"B", "B'"}, {"A-B", "A'-B'"}, {"A-B'", "A'-B"}});
  const MeasuredSpectrum spectrum = read_spectrum(odcb_folder());
  const std::vector<Region> regions{{7.562, 7.486}, {7.352, 7.275}};
  ComparedPoints points;
  points.whole = spectrum.intensity;
  points.step_hz = (spectrum.shift_ppm.front() - spectrum.shift_ppm.back()) / (spectrum.point_count() - 1) * 300.13;
  for (const int i : region_points(spectrum, regions)) {
    points.frequency_hz.push_back(spectrum.shift_ppm[i] * 300.13);
    points.measured.push_back(spectrum.intensity[i]);
    points.index.push_back(i);
  }
  LineshapeFit fit;
  for (auto _ : state) {
    EngineLines source(engine_of(start), table);
    fit = fit_lineshape(source, table, points, kDefaultBroadening, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(fit.free_values.data());
  }
  state.counters["r_factor"] = fit.r_factor_percent;
  state.counters["iterations"] = fit.iterations;
  state.counters["points"] = points.count();
  if (!fit.converged || fit.r_factor_percent > 12.04) state.SetLabel("NOT REACHED");
}
BENCHMARK(odcb)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- seven spins --------------------------------------------------------------------------------

struct Seven {
  SpinSystemFile truth, start;
  ComparedPoints points;
};

const Seven& seven() {
  static const Seven case_ = [] {
    Seven s;
    // A ring of five (H1..H5, ortho 7.4 to 8.1 Hz, meta 1.2 to 1.8, para 0.5) and an AB pair
    // (H6, H7) joined to it by small couplings: 21 coupled pairs, every shift within 170 Hz.
    s.truth = read_spin_system(R"({"spectrometer_mhz": 300,
      "spins": [{"label": "H1", "shift_ppm": 7.30}, {"label": "H2", "shift_ppm": 7.345}, {"label": "H3", "shift_ppm": 7.41},
                {"label": "H4", "shift_ppm": 7.38}, {"label": "H5", "shift_ppm": 7.27}, {"label": "H6", "shift_ppm": 7.05},
                {"label": "H7", "shift_ppm": 7.11}],
      "couplings_hz": [["H1", "H2", 7.8], ["H2", "H3", 7.4], ["H3", "H4", 8.1], ["H4", "H5", 7.6],
                       ["H1", "H3", 1.5], ["H2", "H4", 1.2], ["H3", "H5", 1.8], ["H1", "H4", 0.5], ["H2", "H5", 0.6],
                       ["H1", "H5", 1.9], ["H6", "H7", 15.8], ["H1", "H6", 0.7], ["H5", "H6", 0.4], ["H1", "H7", 0.3],
                       ["H5", "H7", 0.8], ["H2", "H6", 0.2], ["H4", "H7", 0.25], ["H3", "H6", 0.15], ["H3", "H7", 0.35],
                       ["H2", "H7", 0.45], ["H4", "H6", 0.55]],
      "linewidth_hz": 0.2})");
    s.start = s.truth;
    const double shift_offsets[] = {2, -3, 4, -5, 2.5, -3.5, 4.5};
    const double part = std::getenv("FIT_BENCH_OFFSET") ? std::stod(std::getenv("FIT_BENCH_OFFSET")) : 1.0;
    for (int k = 0; k < 7; ++k) s.start.shift_ppm[k] += part * shift_offsets[k] / 300;
    for (std::size_t c = 0; c < s.start.couplings.size(); ++c) s.start.couplings[c].hz += part * (c % 2 == 0 ? 0.5 : -0.5);
    s.start.linewidth_hz = 0.5;
    // The spectrum: 2250 to 2080 Hz at 0.005 Hz a point.
    const ParameterTable table(fit_parameters(s.truth), {}, {});
    EngineLines source(engine_of(s.truth), table);
    const LineSet lines = source.lines(table.spin_parameters(table.start_values()), false);
    const double step = 0.005;
    const int n = static_cast<int>(170 / step);
    std::vector<double> hz(n), t(n);
    for (int i = 0; i < n; ++i) hz[i] = 2250 - i * step;
    lorentzian_lines(lines, 0.2, hz, t, {});
    double tallest = 0;
    for (const double y : t) tallest = std::max(tallest, y);
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0, 0.005 * tallest);
    s.points.step_hz = step;
    for (int i = 0; i < n; ++i) {
      const double e = 1e4 * (t[i] + 0.001 * tallest + noise(random));
      s.points.whole.push_back(e);
      s.points.frequency_hz.push_back(hz[i]);
      s.points.measured.push_back(e);
      s.points.index.push_back(i);
    }
    return s;
  }();
  return case_;
}

void seven_spins(benchmark::State& state) {
  const Seven& s = seven();
  const ParameterTable table(fit_parameters(s.start), {}, {});
  const ParameterTable truth(fit_parameters(s.truth), {}, {});
  LineshapeFit fit;
  for (auto _ : state) {
    EngineLines source(engine_of(s.start), table);
    std::vector<double> broadening(kDefaultBroadening, kDefaultBroadening + 4);
    if (const char* b = std::getenv("FIT_BENCH_BROADENING")) {
      broadening.clear();
      for (std::string text = b; !text.empty();) {
        const auto comma = text.find(',');
        broadening.push_back(std::stod(text.substr(0, comma)));
        text = comma == std::string::npos ? "" : text.substr(comma + 1);
      }
    }
    fit = fit_lineshape(source, table, s.points, broadening, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(fit.free_values.data());
  }
  double worst = 0;
  const auto true_values = truth.start_values();
  for (int v = 0; v < table.spin_parameter_count() && !fit.covariance.errors.empty(); ++v) {
    worst = std::max(worst, std::abs(fit.free_values[v] - true_values[v]) / fit.covariance.errors[v]);
  }
  state.counters["r_factor"] = fit.r_factor_percent;
  state.counters["iterations"] = fit.iterations;
  state.counters["points"] = s.points.count();
  state.counters["worst_sigma"] = fit.covariance.errors.empty() ? -1 : worst;
  if (!fit.converged || fit.covariance.errors.empty() || worst > 3) state.SetLabel("NOT BACK TO THE TRUTH");
}
BENCHMARK(seven_spins)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
