// fit_report.cpp -- what a fit found: the fitted file, the report and the drawing
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "krvfit.h"
#include "shortest_digits.h"
#include "svg_drawing.h"

namespace krv::fitting {
namespace {

using Kind = FitParameter::Kind;

// A spin without a label, or beyond the end of the label list, is named by its number counted from
// 1, so index 2 becomes "3". These names are what --fix and --same refer to.
std::string spin_name(const SpinSystemFile& system, int s) {
  return s < static_cast<int>(system.labels.size()) && !system.labels[s].empty() ? system.labels[s] : std::to_string(s + 1);
}

/// A value in a parameter's own unit of the file: ppm for shifts, Hz for the rest.
double in_file_unit(const FitParameter& parameter, double value, double mhz) {
  // Standard errors convert the same way as values, since the change of unit is a plain division.
  // The scale passes through unchanged.
  return parameter.kind == Kind::shift ? value / mhz : value;
}

// `format` must consume exactly one double. The result is cut at 63 characters.
std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// The order is a contract: shifts by spin, couplings as the file lists them, the linewidth, and
// the scale last. fitted_system() counts couplings in this order and takes the last value as the
// scale. Shifts are turned into Hz here, so the fit works in one unit for shifts, couplings and
// linewidth.
std::vector<FitParameter> fit_parameters(const SpinSystemFile& system) {
  std::vector<FitParameter> parameters;
  for (int s = 0; s < system.spin_count(); ++s) {
    parameters.push_back({Kind::shift, s, 0, spin_name(system, s), system.shift_ppm[s] * system.spectrometer_mhz});
  }
  for (const ListedCoupling& c : system.couplings) {
    parameters.push_back({Kind::coupling, c.first, c.second, spin_name(system, c.first) + "-" + spin_name(system, c.second), c.hz});
  }
  parameters.push_back({Kind::linewidth, 0, 0, "linewidth", system.linewidth_hz});
  double scale = 1;
  // A file that already carries a fit result starts from the scale found then; without a numeric
  // one the scale starts at 1.
  if (system.fit_result.is_object() && system.fit_result.contains("scale") && system.fit_result["scale"].is_number()) {
    scale = system.fit_result["scale"].get<double>();
  }
  parameters.push_back({Kind::scale, 0, 0, "scale", scale});
  return parameters;
}

// Starts from a copy, so whatever the fit doesn't touch, such as labels and the fix and same
// lists, carries over. The fit result is replaced as a whole, so entries from an earlier fit don't
// survive.
SpinSystemFile fitted_system(const SpinSystemFile& start, const ParameterTable& table, const FitOutcome& outcome) {
  SpinSystemFile fitted = start;
  const auto& parameters = table.parameters();
  const double mhz = start.spectrometer_mhz;
  std::size_t coupling = 0;
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    const double value = outcome.values[k];
    switch (parameters[k].kind) {
      case Kind::shift: fitted.shift_ppm[parameters[k].s] = value / mhz; break;
      // The n-th coupling parameter belongs to the n-th listed coupling, so a counter is enough
      // and no search by spins is needed.
      case Kind::coupling: fitted.couplings[coupling++].hz = value; break;
      case Kind::linewidth: fitted.linewidth_hz = value; break;
      case Kind::scale: break;
    }
  }
  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["scale"] = outcome.values.back();
  const int free = table.free_count();
  // Without a covariance both the errors and the correlation are left out, while the values and
  // the fit quality are still recorded.
  if (!outcome.covariance.errors.empty()) {
    nlohmann::ordered_json errors = nlohmann::ordered_json::object();
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      // Errors are stored per free value, not per parameter. Fixed parameters give a negative
      // index and get no entry; parameters sharing one value each get that value's error, in their
      // own unit.
      const int v = table.free_of(static_cast<int>(k));
      if (v >= 0) errors[parameters[k].name] = in_file_unit(parameters[k], outcome.covariance.errors[v], mhz);
    }
    result["errors"] = errors;
    nlohmann::ordered_json names = nlohmann::ordered_json::array(), matrix = nlohmann::ordered_json::array();
    const std::size_t stride = outcome.covariance.errors.size();  // a lineshape fit's baseline comes last
    for (int a = 0; a < free; ++a) {
      names.push_back(table.free_name(a));
      nlohmann::ordered_json row = nlohmann::ordered_json::array();
      // Only the named free values are written, but the step between rows must count the baseline
      // too. With 4 free values and 5 errors, entry (1, 2) sits at 1 * 5 + 2 = 7.
      for (int b = 0; b < free; ++b) row.push_back(outcome.covariance.correlation[a * stride + b]);
      matrix.push_back(row);
    }
    result["correlation"] = {{"parameters", names}, {"matrix", matrix}};
  }
  if (outcome.lineshape) {
    result["r_factor_percent"] = outcome.r_factor_percent;
  } else {
    result["rms_hz"] = outcome.rms_hz;
  }
  result["iterations"] = outcome.iterations;
  result["converged"] = outcome.converged;
  fitted.fit_result = result;
  return fitted;
}

std::string fit_report(const SpinSystemFile& start, const ParameterTable& table, const FitOutcome& outcome) {
  const double mhz = start.spectrometer_mhz;
  std::string text = "parameter            value            error\n";
  const auto& parameters = table.parameters();
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    const FitParameter& parameter = parameters[k];
    const int v = table.free_of(static_cast<int>(k));
    std::string row = parameter.name;
    // Pads the name to 12 columns, or to one more than its length when it is 12 or longer, so that
    // a long coupling name never runs into its value.
    row.resize(std::max<std::size_t>(row.size() + 1, 12), ' ');
    const double value = outcome.values[k];
    const bool has_error = v >= 0 && !outcome.covariance.errors.empty();
    const double error = has_error ? outcome.covariance.errors[v] : 0;
    if (parameter.kind == Kind::shift) {
      row += formatted("%12.6f ppm", value / mhz) + formatted(" (%.4f Hz)", value);
      if (has_error) row += formatted("  +- %.2g ppm", error / mhz) + formatted(" (%.2g Hz)", error);
    } else if (parameter.kind == Kind::scale) {
      row += formatted("%12.6g", value);
      if (has_error) row += formatted("  +- %.2g", error);
    } else {
      row += formatted("%12.4f Hz", value);
      if (has_error) row += formatted("  +- %.2g Hz", error);
    }
    if (v < 0) {
      // The first member of a shared value prints as an ordinary row; the later members point to
      // it with "= name".
      row += "  fixed";
    } else if (table.members(v).size() > 1 && table.members(v).front() != static_cast<int>(k)) {
      row += "  = " + table.free_name(v);
    }
    text += row + '\n';
  }
  if (outcome.lineshape) {
    text += "baseline    " + formatted("%12.6g", outcome.baseline) + '\n';
    text += "R-factor " + formatted("%.3f %%", outcome.r_factor_percent);
  } else {
    text += "line  upper lower   observed Hz   calculated Hz   residual Hz\n";
    // The observed, calculated and state lists run in parallel, one entry per observed line, and
    // the residual is observed minus calculated.
    for (std::size_t i = 0; i < outcome.observed_hz.size(); ++i) {
      char row[160];
      std::snprintf(row, sizeof row, "%4zu  %5d %5d  %12.4f  %14.4f  %12.2e\n", i + 1, outcome.states[i].first,
                    outcome.states[i].second, outcome.observed_hz[i], outcome.calculated_hz[i],
                    outcome.observed_hz[i] - outcome.calculated_hz[i]);
      text += row;
    }
    text += "rms of the line residuals " + formatted("%.3g Hz", outcome.rms_hz);
  }
  text += ", " + std::to_string(outcome.iterations) + " iterations, " +
          (outcome.converged ? "converged (" + outcome.reason + ")" : "not converged (" + outcome.reason + ")") + '\n';
  if (!outcome.covariance_failure.empty()) text += "no standard errors: " + outcome.covariance_failure + '\n';
  return text;
}

// The three spans must have equal length and the shifts must fall from point to point, since runs
// are found by the drop between neighbours. Each run is drawn as its own panel, from left to
// right, with the measured, calculated and difference curves above one another.
std::string fit_svg(const std::string& title, std::span<const double> shift_ppm, std::span<const double> measured,
                    std::span<const double> calculated) {
  constexpr double kWidth = 900, kHeight = 620, kLeft = 40, kRight = 860, kGap = 30;
  constexpr double kMeasuredZero = 220, kCalculatedZero = 400, kDifferenceZero = 500, kTraceHeight = 160;
  using svg::coordinate;
  // The regions: runs of points with no gap wider than twice the usual spacing.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  const std::size_t n = shift_ppm.size();
  double spacing = n > 1 ? std::abs(shift_ppm[1] - shift_ppm[0]) : 1;
  // The smallest step serves as the usual spacing, so that a gap between the first two points
  // can't hide the other gaps.
  for (std::size_t i = 1; i < n; ++i) spacing = std::min(spacing, std::abs(shift_ppm[i] - shift_ppm[i - 1]));
  std::size_t first = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    // `i == n` closes the last run and has to be tested first, because `shift_ppm[n]` doesn't
    // exist. With a spacing of 0.001 ppm, a drop of 0.0025 starts a new run and one of 0.0015
    // doesn't. Runs are half-open, [first, i).
    if (i == n || shift_ppm[i - 1] - shift_ppm[i] > 2 * spacing) {
      runs.emplace_back(first, i);
      first = i;
    }
  }
  double largest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    largest = std::max({largest, measured[i], calculated[i]});
  }
  // One scale serves all three curves, which keeps their heights comparable: a largest value of
  // 8e6 gives 160 / 8e6 = 2e-5. When no point is above zero the scale is 0, which avoids a
  // division by zero.
  const double scale = largest > 0 ? kTraceHeight / largest : 0;
  std::vector<double> difference(n);
  for (std::size_t i = 0; i < n; ++i) difference[i] = measured[i] - calculated[i];

  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(kWidth) + "\" height=\"" + coordinate(kHeight) +
          "\" viewBox=\"0 0 " + coordinate(kWidth) + " " + coordinate(kHeight) + "\">\n";
  text += "<title>" + svg::escaped(title) + "</title>\n";
  text += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  text += "<text x=\"" + coordinate(kLeft) + "\" y=\"30\" font-family=\"sans-serif\" font-size=\"16\">" + svg::escaped(title) +
          "</text>\n";
  text += "<g font-family=\"sans-serif\" font-size=\"12\">"
          "<text x=\"" + coordinate(kRight) + "\" y=\"30\" text-anchor=\"end\" fill=\"#1f4e9c\">measured</text>"
          "<text x=\"" + coordinate(kRight) + "\" y=\"" + coordinate(kMeasuredZero + 20) + "\" text-anchor=\"end\" fill=\"#b03a2e\">calculated</text>"
          "<text x=\"" + coordinate(kRight) + "\" y=\"" + coordinate(kCalculatedZero + 20) + "\" text-anchor=\"end\" fill=\"#444444\">difference</text></g>\n";
  // Each region gets a share of the width in proportion to its span.
  double total_span = 0;
  for (const auto& [a, b] : runs) total_span += shift_ppm[a] - shift_ppm[b - 1];
  // Two runs leave 820 - 30 = 790 units for the curves. Spans of 0.3 and 0.1 ppm then get 592.5
  // and 197.5, so a ppm is equally wide in both panels.
  const double usable = kRight - kLeft - kGap * static_cast<double>(runs.size() - 1);
  double x = kLeft;
  for (const auto& [a, b] : runs) {
    const double high = shift_ppm[a], low = shift_ppm[b - 1];
    // When every run is a single point the spans add up to 0, and the width is shared equally
    // instead.
    const double width = total_span > 0 ? usable * (high - low) / total_span : usable / static_cast<double>(runs.size());
    const auto part = [&](std::span<const double> values) { return values.subspan(a, b - a); };
    text += svg::spectrum_curve(part(measured), x, x + width, kMeasuredZero, scale, "#1f4e9c");
    text += svg::spectrum_curve(part(calculated), x, x + width, kCalculatedZero, scale, "#b03a2e");
    text += svg::spectrum_curve(part(difference), x, x + width, kDifferenceZero, scale, "#444444");
    // A run of one point has no extent in ppm, so it gets no axis.
    if (high > low) text += svg::ppm_axis(x, x + width, kDifferenceZero + 40, high, low);
    x += width + kGap;
  }
  text += "</svg>\n";
  return text;
}

}  // namespace krv::fitting
