// lineshape.cpp -- the Lorentzian spectrum of the lines and the residuals of the lineshape fit
#include "lineshape.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <thread>

#include "failure.h"

namespace krv::fitting {
namespace {

/// Runs body(first, end) on `threads` stretches of [0, count) side by side.
void share_out(int count, int threads, const std::function<void(int, int)>& body) {
  // The cap of count / 256 keeps short spectra on few threads: 1000 points with 8 threads asked
  // for run on 3, and fewer than 512 points run on the calling thread alone. The inner max keeps
  // the upper bound of clamp at 1 or more.
  threads = std::clamp(threads, 1, std::max(1, count / 256));
  if (threads == 1) {
    body(0, count);
    return;
  }
  // The jthreads join when this vector is destroyed, so the function returns only after every
  // stretch is done and the references the workers hold stay valid.
  std::vector<std::jthread> workers;
  for (int w = 1; w < threads; ++w) {
    // Neighbouring stretches share their bound, so no point is missed or written by two threads:
    // 1000 points on 3 threads give 0-333, 333-666 and 666-1000. w is captured by value because
    // the loop goes on changing it.
    workers.emplace_back([&, w] { body(static_cast<int>(static_cast<long>(count) * w / threads),
                                       static_cast<int>(static_cast<long>(count) * (w + 1) / threads)); });
  }
  body(0, static_cast<int>(count / threads));
}

double dot(std::span<const double> a, std::span<const double> b) { return std::inner_product(a.begin(), a.end(), b.begin(), 0.0); }

}  // namespace

void lorentzian_lines(const LineSet& lines, double width_hz, std::span<const double> frequency_hz,
                      std::span<double> spectrum, std::span<double> jacobian, int threads) {
  const int n = static_cast<int>(frequency_hz.size());
  const int p = lines.parameter_count;
  const int columns = p + 1;
  const bool with_jacobian = !jacobian.empty();
  const double h = width_hz / 2;
  const double c = h / std::numbers::pi;
  double tallest = 0;
  // A line peaks at u = 0 with the height |I| c / h^2; the absolute value lets negative lines
  // count too.
  for (const double intensity : lines.intensity) tallest = std::max(tallest, std::abs(intensity) * c / (h * h));
  std::fill(spectrum.begin(), spectrum.end(), 0.0);
  if (with_jacobian) std::fill(jacobian.begin(), jacobian.end(), 0.0);
  if (tallest == 0 || n == 0) return;
  share_out(n, threads, [&](int first, int end) {
    const auto begin = frequency_hz.begin();
    for (int l = 0; l < lines.line_count(); ++l) {
      const double intensity = lines.intensity[l];
      if (intensity == 0) continue;
      const double f = lines.frequency_hz[l];
      // Solves |I| c / u^2 = kReachTolerance * tallest for u. Leaving h^2 out of the denominator
      // makes the reach slightly too long, never too short. The tallest line reaches h *
      // sqrt(2^31), about 23170 Hz at a width of 1 Hz; a line of a hundredth of its intensity
      // reaches a tenth as far.
      const double reach = std::sqrt(std::abs(intensity) * c / (kReachTolerance * tallest));
      // Frequencies fall with the index.
      const int from = std::max(first, static_cast<int>(std::lower_bound(begin, begin + n, f + reach, std::greater<>()) - begin));
      // Both bounds are clipped to this thread's stretch; where the line does not reach into it,
      // from is not below to and the loop does nothing.
      const int to = std::min(end, static_cast<int>(std::upper_bound(begin, begin + n, f - reach, std::greater<>()) - begin));
      const double* df = with_jacobian ? &lines.d_frequency[static_cast<std::size_t>(l) * p] : nullptr;
      const double* di = with_jacobian ? &lines.d_intensity[static_cast<std::size_t>(l) * p] : nullptr;
      for (int i = from; i < to; ++i) {
        const double u = frequency_hz[i] - f;
        const double d = 1 / (u * u + h * h);
        const double shape = c * d;  // d(spectrum)/d(intensity)
        spectrum[i] += intensity * shape;
        if (!with_jacobian) continue;
        const double by_frequency = intensity * shape * 2 * u * d;
        double* row = &jacobian[static_cast<std::size_t>(i) * columns];
        for (int k = 0; k < p; ++k) row[k] += by_frequency * df[k] + shape * di[k];
        // The derivative by h is I (u^2 - h^2) d^2 / pi, and the 0.5 turns it into one by the full
        // width. It is negative at the centre, 0 at u = h and positive further out, as a wider
        // line of equal area is lower and broader.
        row[p] += 0.5 * intensity * d * d * (u * u - h * h) / std::numbers::pi;
      }
    }
  });
}

// Source, table and points are kept as references and must outlive the problem.
LineshapeProblem::LineshapeProblem(LineSource& source, const ParameterTable& table, const ComparedPoints& points,
                                   double broadening_hz, bool scale_as_variable, int threads)
    : source_(source), table_(table), points_(points), broadening_hz_(broadening_hz),
      scale_as_variable_(scale_as_variable), threads_(threads), free_(table.start_values()) {
  // With greater_equal two equal neighbours also count as unsorted, so the frequencies must fall
  // strictly. The binary searches in lorentzian_lines() rely on the falling order.
  if (!std::is_sorted(points.frequency_hz.begin(), points.frequency_hz.end(), std::greater_equal<>())) {
    throw Failure("the points of a lineshape fit must come in falling frequency");
  }
  for (int v = 0; v < table.free_count(); ++v) {
    if (v != table.scale_free() || scale_as_variable) variables_.push_back(v);
  }
  // evaluate() passes scale_ to free_values_of() before it has worked out a new one, so it needs a
  // value from the start.
  scale_ = table.scale(free_);
}

std::vector<double> LineshapeProblem::variables_of(const std::vector<double>& free_values) const {
  std::vector<double> x;
  for (const int v : variables_) x.push_back(free_values[v]);
  return x;
}

std::vector<double> LineshapeProblem::free_values_of(std::span<const double> x, double scale) const {
  std::vector<double> values = free_;
  for (std::size_t j = 0; j < variables_.size(); ++j) values[variables_[j]] = x[j];
  if (table_.scale_free() >= 0 && !scale_as_variable_) values[table_.scale_free()] = scale;
  return values;
}

// free_, scale_ and calculated_ describe the last point evaluated, whether or not the optimiser
// keeps it; a caller who wants them for a certain point must evaluate there last.
void LineshapeProblem::evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) {
  const int n = points_.count();
  const int p = table_.spin_parameter_count();
  const bool with_jacobian = !jacobian.empty();
  free_ = free_values_of(x, scale_);
  const double linewidth = table_.linewidth(free_);
  const double width = linewidth + broadening_hz_;
  // The test is on the linewidth alone, so a negative one is refused even where the broadening
  // would make the sum positive; written with a negation it catches NaN too. The jacobian is left
  // unwritten here.
  if (!(linewidth > 0)) {  // no spectrum at no broadening: a step that makes it is refused
    std::fill(residuals.begin(), residuals.end(), std::numeric_limits<double>::infinity());
    calculated_.assign(n, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  const LineSet lines = source_.lines(table_.spin_parameters(free_), with_jacobian);
  model_.resize(n);
  model_jacobian_.resize(with_jacobian ? static_cast<std::size_t>(n) * (p + 1) : 0);
  lorentzian_lines(lines, width, points_.frequency_hz, model_, model_jacobian_, threads_);

  const auto& e = points_.measured;
  const double tt = dot(model_, model_);
  const int scale_free = table_.scale_free();
  const bool best_scale = scale_free >= 0 && !scale_as_variable_;
  if (best_scale) {
    if (!(tt > 0)) throw Failure("the calculated spectrum is 0 at every point of the regions");
    // The s that minimises the sum of (e - s t)^2: for e = (2, 4) and t = (1, 2) it is 10 / 5 = 2.
    scale_ = dot(e, model_) / tt;
    free_[scale_free] = scale_;
  } else {
    scale_ = table_.scale(free_);
  }
  calculated_.resize(n);
  for (int i = 0; i < n; ++i) {
    calculated_[i] = scale_ * model_[i];
    residuals[i] = e[i] - calculated_[i];
  }
  if (!with_jacobian) return;

  const int m = parameter_count();
  // d(t)/d(variable): a free value's column is the sum of its members' columns.
  for (int j = 0; j < m; ++j) {
    const int v = variables_[j];
    const bool is_scale = v == scale_free;
    for (int i = 0; i < n; ++i) {
      const double* row = &model_jacobian_[static_cast<std::size_t>(i) * (p + 1)];
      double sum = 0;
      if (is_scale) {
        sum = model_[i];
      } else {
        for (const int k : table_.members(v)) sum += k < p ? row[k] : row[p];  // k == p: the linewidth
      }
      // For now the entry holds the derivative of the unscaled spectrum t; the next loop needs a
      // whole such column for ds before it overwrites it with the derivative of the residual.
      jacobian[static_cast<std::size_t>(i) * m + j] = sum;
    }
  }
  for (int j = 0; j < m; ++j) {
    const bool is_scale = variables_[j] == scale_free;
    // With the best scale s = e.t / t.t, ds/dx = (e.t' - 2 s t.t') / t.t.
    double ds = 0;
    if (best_scale) {
      double et = 0, tdt = 0;
      for (int i = 0; i < n; ++i) {
        const double dt = jacobian[static_cast<std::size_t>(i) * m + j];
        et += e[i] * dt;
        tdt += model_[i] * dt;
      }
      ds = (et - 2 * scale_ * tdt) / tt;
    }
    for (int i = 0; i < n; ++i) {
      double& entry = jacobian[static_cast<std::size_t>(i) * m + j];
      // The residual is e - s t, hence the minus signs and the product rule. ds stays 0 unless the
      // scale is solved for, because only then does it move with the other variables.
      entry = is_scale ? -entry : -(scale_ * entry + model_[i] * ds);
    }
  }
}

// For measured (3, 4) and calculated (3, 3) this is 100 sqrt(1 / 25) = 20. The measured values
// must not all be 0.
double r_factor(std::span<const double> measured, std::span<const double> calculated) {
  double difference = 0, total = 0;
  for (std::size_t i = 0; i < measured.size(); ++i) {
    difference += (measured[i] - calculated[i]) * (measured[i] - calculated[i]);
    total += measured[i] * measured[i];
  }
  return 100 * std::sqrt(difference / total);
}

ComparedPoints broadened(const ComparedPoints& points, double broadening_hz) {
  if (broadening_hz <= 0 || points.whole.empty()) return points;
  const double h = broadening_hz / 2 / points.step_hz;  // half width in points
  // A broadening of 3 Hz at a step of 0.5 Hz gives h = 3 points, a reach of 600 and a kernel of
  // 1201 values.
  const int reach = static_cast<int>(std::ceil(100 * broadening_hz / points.step_hz));
  std::vector<double> kernel(2 * reach + 1);
  for (int k = -reach; k <= reach; ++k) kernel[k + reach] = 1 / (k * static_cast<double>(k) + h * h);
  const double sum = std::accumulate(kernel.begin(), kernel.end(), 0.0);
  for (double& k : kernel) k /= sum;
  ComparedPoints result = points;
  const int n = static_cast<int>(points.whole.size());
  for (int j = 0; j < points.count(); ++j) {
    const int i = points.index[j];
    double value = 0, weight = 0;
    // The sum runs over the whole spectrum, so intensity outside the regions enters as well; k is
    // clipped to keep i + k inside it, starting at -2 for i = 2.
    for (int k = std::max(-reach, -i); k <= std::min(reach, n - 1 - i); ++k) {
      value += kernel[k + reach] * points.whole[i + k];
      weight += kernel[k + reach];
    }
    result.measured[j] = value / weight;  // near the spectrum's ends, the part of the kernel inside
  }
  return result;
}

LineshapeFit fit_lineshape(LineSource& source, const ParameterTable& table, const ComparedPoints& points,
                           std::span<const double> broadening_hz, int threads, const MarquardtSettings& settings) {
  if (points.count() <= table.free_count()) {
    throw Failure(std::to_string(table.free_count()) + " parameters to fit and only " + std::to_string(points.count()) +
                  " points in the regions");
  }
  LineshapeFit fit;
  fit.free_values = table.start_values();
  // A named vector, because the span chosen in the loop below points into it.
  const std::vector<double> no_broadening{0};
  for (const double broadening : broadening_hz.empty() ? std::span<const double>(no_broadening) : broadening_hz) {
    const ComparedPoints compared = broadened(points, broadening);
    LineshapeProblem problem(source, table, compared, broadening, false, threads);
    const MarquardtResult result = fit_least_squares(problem, problem.variables_of(fit.free_values), settings);
    std::vector<double> r(points.count());
    // The optimiser may have evaluated a refused step last, so scale() is trusted only after this
    // evaluation at result.x.
    problem.evaluate(result.x, r, {});  // the scale of the best point
    fit.free_values = problem.free_values_of(result.x, problem.scale());
    fit.iterations += result.iterations;
    fit.converged = result.converged;
    fit.reason = result.reason;
  }
  // With the scale as a variable the variables are all the free values in the table's order, so x
  // and the covariance match fit.free_values. The original points at broadening 0 are used
  // whatever the last broadening was.
  LineshapeProblem final_problem(source, table, points, 0, true, threads);
  const auto x = final_problem.variables_of(fit.free_values);
  std::vector<double> r(points.count());
  final_problem.evaluate(x, r, {});
  fit.calculated = final_problem.calculated();
  fit.r_factor_percent = r_factor(points.measured, fit.calculated);
  // A failed covariance is recorded rather than raised, so the fitted values and the R-factor
  // still reach the caller.
  try {
    fit.covariance = covariance_at(final_problem, x);
  } catch (const Failure& failure) {
    fit.covariance_failure = failure.what();
  }
  return fit;
}

}  // namespace krv::fitting
