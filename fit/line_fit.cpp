// line_fit.cpp -- observed lines read, assigned and fitted
#include "line_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "derivatives.h"
#include "engine_lines.h"
#include "failure.h"

namespace krv::fitting {
namespace {

// Fits a spin system to observed line frequencies. The observed table is read, each line without
// states is matched to a transition of the start system, and LineProblem turns the assigned lines
// into residuals and a Jacobian for fit_least_squares(). A state number is only a position in one
// solved system and may pass to another state as the parameters move, so StateTracker follows the
// assigned states by their eigenvectors. Assignment and tracker both begin from the system at the
// table's start values, which is what makes the assigned numbers valid for the tracker.
std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(row);
  while (std::getline(in, field, ',')) {
    // The carriage return is trimmed too, so a file with CRLF line ends still matches the header
    // names and parses as numbers.
    const auto first = field.find_first_not_of(" \t\r");
    const auto last = field.find_last_not_of(" \t\r");
    fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
  }
  // getline() yields nothing after a final comma: "100,1," gives two fields there, and the empty
  // third is added here to keep the count equal to the header's.
  if (!row.empty() && row.back() == ',') fields.emplace_back();
  return fields;
}

double number_at(const std::string& text, const std::string& where) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12.5Hz"; the finiteness check is needed because
  // from_chars() accepts "inf" and "nan".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw Failure(where + ": \"" + text + "\" is not a number");
  }
  return value;
}

int state_at(const std::string& text, const std::string& where) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text fails here as well, since from_chars() reports an error without digits. That is how
  // a row with only one of its two states filled is refused.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw Failure(where + ": \"" + text + "\" is not a state number (from 1)");
  }
  return value;
}

/// Sub-block and index in it of state `number` (from 1), or {-1, -1}.
std::pair<int, int> locate(const calculation::EigenSystem& solved, int number) {
  for (std::size_t k = 0; k < solved.sub_blocks.size(); ++k) {
    const auto& block = solved.sub_blocks[k];
    // A block with first_state 4 and size 3 holds the states 4, 5 and 6, so number 5 has index 1
    // in it.
    if (number >= block.first_state && number < block.first_state + block.size()) {
      return {static_cast<int>(k), number - block.first_state};
    }
  }
  return {-1, -1};
}

// The number must belong to `solved`, because the {-1, -1} of locate() is not tested here.
// evaluate() passes numbers that follow() took from the same solved system.
double energy_of(const calculation::EigenSystem& solved, int number) {
  const auto [k, i] = locate(solved, number);
  return solved.sub_blocks[k].energy[i];
}

}  // namespace

std::vector<ObservedLine> read_observed_lines(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::ifstream in(path);
  if (!in) throw Failure(name + ": cannot be read");
  std::string row;
  if (!std::getline(in, row)) throw Failure(name + ": empty, no header frequency_hz[,weight][,upper,lower]");
  const auto header = fields_of(row);
  int frequency = -1, weight = -1, upper = -1, lower = -1;
  // Columns may come in any order; each variable keeps the position of its column, -1 where it is
  // absent.
  for (int c = 0; c < static_cast<int>(header.size()); ++c) {
    int* column = header[c] == "frequency_hz" ? &frequency
                  : header[c] == "weight"     ? &weight
                  : header[c] == "upper"      ? &upper
                  : header[c] == "lower"      ? &lower
                                              : nullptr;
    if (!column) throw Failure(name + ": column \"" + header[c] + "\" is none of frequency_hz, weight, upper, lower");
    if (*column >= 0) throw Failure(name + ": column \"" + header[c] + "\" twice");
    *column = c;
  }
  if (frequency < 0) throw Failure(name + ": no column frequency_hz");
  if ((upper < 0) != (lower < 0)) throw Failure(name + ": a column upper needs a column lower, and the other way round");
  std::vector<ObservedLine> lines;
  for (int number = 2; std::getline(in, row); ++number) {
    if (row.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = name + " line " + std::to_string(number);
    const auto fields = fields_of(row);
    if (fields.size() != header.size()) throw Failure(where + ": " + std::to_string(fields.size()) + " fields, the header has " + std::to_string(header.size()));
    ObservedLine line;
    line.frequency_hz = number_at(fields[frequency], where);
    if (weight >= 0) {
      line.weight = number_at(fields[weight], where);
      // A line of weight 0 would have no pull on the fit and yet count as a residual in the
      // degrees of freedom.
      if (!(line.weight > 0)) throw Failure(where + ": a weight must be above 0");
    }
    // One filled field demands the other. With both empty the line is left for assign_lines(),
    // which reads upper 0 as unassigned; real state numbers start at 1.
    if (upper >= 0 && (!fields[upper].empty() || !fields[lower].empty())) {
      line.upper = state_at(fields[upper], where);
      line.lower = state_at(fields[lower], where);
    }
    lines.push_back(line);
  }
  if (lines.empty()) throw Failure(name + ": no line");
  return lines;
}

// Stores one eigenvector per distinct state, while position_ has an entry for each number asked
// for: states 3, 5, 3 give position_ 0, 1, 0 and two vectors. Repeats must share a vector, because
// follow() hands each new state to one followed vector only and would push a duplicate onto a
// wrong state.
StateTracker::StateTracker(const calculation::EigenSystem& start, std::span<const int> states) {
  std::vector<int> numbers;  // of the followed states
  for (const int number : states) {
    const auto known = std::find(numbers.begin(), numbers.end(), number);
    // For a new number find() returns the end, and the distance is the index it is about to get.
    // numbers and followed_ must therefore grow together.
    position_.push_back(static_cast<int>(known - numbers.begin()));
    if (known != numbers.end()) continue;
    const auto [k, i] = locate(start, number);
    if (k < 0) throw Failure("no state " + std::to_string(number) + " in the system");
    const auto& block = start.sub_blocks[k];
    Followed f;
    f.sub_block = k;
    f.vector.assign(block.vectors.begin() + static_cast<std::ptrdiff_t>(i) * block.size(),
                    block.vectors.begin() + static_cast<std::ptrdiff_t>(i + 1) * block.size());
    followed_.push_back(std::move(f));
    numbers.push_back(number);
  }
}

// Returns the present numbers of the states given to the constructor, in that order and with its
// repeats. Sub-blocks are expected to keep their index and size from one solved system to the
// next. With `accept` the vectors found become the reference for the next call; without it the
// tracker stays as it was.
std::vector<int> StateTracker::follow(const calculation::EigenSystem& solved, bool accept) {
  std::vector<int> numbers(followed_.size(), 0);
  // Sub-block by sub-block: every (followed, new) pair by its overlap, the largest taken first.
  for (std::size_t k = 0; k < solved.sub_blocks.size(); ++k) {
    const auto& block = solved.sub_blocks[k];
    std::vector<int> mine;
    for (std::size_t f = 0; f < followed_.size(); ++f) {
      if (followed_[f].sub_block == static_cast<int>(k)) mine.push_back(static_cast<int>(f));
    }
    if (mine.empty()) continue;
    struct Pair {
      double overlap;
      int followed;
      int state;
    };
    std::vector<Pair> pairs;
    const int m = block.size();
    for (const int f : mine) {
      for (int j = 0; j < m; ++j) {
        double overlap = 0;
        for (int a = 0; a < m; ++a) overlap += followed_[f].vector[a] * block.component(j, a);
        // An eigenvector's sign is arbitrary, so an overlap of -0.99 is as good a match as 0.99.
        pairs.push_back({std::abs(overlap), f, j});
      }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.overlap > b.overlap; });
    std::vector<char> taken(m, 0);
    std::vector<int> chosen(followed_.size(), -1);
    // If one state overlaps new states 0 and 1 by 0.9 and 0.4 and another by 0.7 and 0.6, the
    // first takes 0, the pair at 0.7 is passed over, and the second takes 1. The followed states
    // are distinct and at most m, so each one gets a state.
    for (const Pair& pair : pairs) {
      if (chosen[pair.followed] >= 0 || taken[pair.state]) continue;
      chosen[pair.followed] = pair.state;
      taken[pair.state] = 1;
    }
    for (const int f : mine) {
      numbers[f] = block.first_state + chosen[f];
      if (accept) {
        followed_[f].vector.assign(block.vectors.begin() + static_cast<std::ptrdiff_t>(chosen[f]) * m,
                                   block.vectors.begin() + static_cast<std::ptrdiff_t>(chosen[f] + 1) * m);
      }
    }
  }
  std::vector<int> given;
  for (const int f : position_) given.push_back(numbers[f]);
  return given;
}

// Lines that came with states keep them after a check; the others receive the states of the
// calculated line matched to them. The order of `observed` is kept, as the sorting below is done
// on indices.
std::vector<ObservedLine> assign_lines(const calculation::EigenSystem& start, std::vector<ObservedLine> observed) {
  const std::vector<calculation::Line> lines = calculation::lines_of(start);
  double strongest = 0;
  for (const auto& line : lines) strongest = std::max(strongest, line.intensity);
  std::vector<char> taken(lines.size(), 0);
  for (const auto& o : observed) {
    if (o.upper == 0) continue;
    const auto [ku, iu] = locate(start, o.upper);
    const auto [kl, il] = locate(start, o.lower);
    if (ku < 0 || kl < 0 || kl + 1 != ku) {
      throw Failure("states " + std::to_string(o.upper) + " and " + std::to_string(o.lower) +
                    " are no transition of the system (upper in the sub-block after the lower's)");
    }
    // A transition claimed by the input is withdrawn, so the matching cannot give it to an
    // unassigned line as well.
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (lines[l].upper == o.upper && lines[l].lower == o.lower) taken[l] = 1;
    }
  }
  // The unassigned lines and the free calculated ones, each in rising frequency, matched in
  // their order so that the sum of the squared distances is least (for points on a line the
  // best matching keeps their order): by dynamic programming over (observed i, calculated j).
  std::vector<int> free_observed, free_lines;
  for (std::size_t o = 0; o < observed.size(); ++o) {
    if (observed[o].upper == 0) free_observed.push_back(static_cast<int>(o));
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    // Very weak transitions are left out, measured against the strongest line, so that they do not
    // attract an observed line merely by lying near it.
    if (!taken[l] && lines[l].intensity >= kWeakestModelLine * strongest) free_lines.push_back(static_cast<int>(l));
  }
  std::stable_sort(free_observed.begin(), free_observed.end(),
                   [&](int a, int b) { return observed[a].frequency_hz < observed[b].frequency_hz; });
  std::stable_sort(free_lines.begin(), free_lines.end(),
                   [&](int a, int b) { return lines[a].frequency_hz < lines[b].frequency_hz; });
  const std::size_t n = free_observed.size(), m = free_lines.size();
  if (n > m) throw Failure(std::to_string(n) + " lines without states and only " + std::to_string(m) + " calculated lines left to match");
  if (n > 0) {
    // cost[i][j]: the least sum for the first i observed lines among the first j calculated ones.
    const double none = std::numeric_limits<double>::infinity();
    std::vector<double> cost((n + 1) * (m + 1), none);
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return cost[i * (m + 1) + j]; };
    // No observed lines cost nothing. Cells with j < i stay infinite, since i lines cannot be
    // matched to fewer than i calculated ones.
    for (std::size_t j = 0; j <= m; ++j) at(0, j) = 0;
    for (std::size_t i = 1; i <= n; ++i) {
      for (std::size_t j = i; j <= m; ++j) {
        const double d = observed[free_observed[i - 1]].frequency_hz - lines[free_lines[j - 1]].frequency_hz;
        // Either calculated line j is left out, or it is paired with observed line i and its
        // squared distance is added.
        at(i, j) = std::min(at(i, j - 1), at(i - 1, j - 1) + d * d);
      }
    }
    for (std::size_t i = n, j = m; i > 0; --j) {
      if (at(i, j) == at(i, j - 1)) continue;  // calculated line j left unmatched
      const auto& line = lines[free_lines[j - 1]];
      observed[free_observed[i - 1]].upper = line.upper;
      observed[free_observed[i - 1]].lower = line.lower;
      --i;
    }
  }
  for (const auto& o : observed) {
    if (o.upper == 0) {
      throw Failure("the line at " + std::to_string(o.frequency_hz) + " Hz finds no calculated line left to match");
    }
  }
  return observed;
}

// Members are initialised in the order of their declaration, so observed_ and state_list_ have to
// be declared before tracker_, whose initialiser reads the one and fills the other. Each line adds
// its upper and then its lower state, the layout evaluate() relies on.
LineProblem::LineProblem(const calculation::SpinSystem& start, const ParameterTable& table, std::vector<ObservedLine> assigned)
    : start_(start), table_(table), observed_(std::move(assigned)),
      tracker_([&] {
        for (const auto& o : observed_) {
          state_list_.push_back(o.upper);
          state_list_.push_back(o.lower);
        }
        return StateTracker(calculation::solve_system(system_at(start, table, table.spin_parameters(table.start_values()))),
                            state_list_);
      }()),
      current_(observed_), accepted_(table.spin_parameters(table.start_values())) {}

// Solves the system at x, finds the assigned states in it and compares their frequencies with the
// observed ones. A call with a Jacobian also makes x the reference for later tracking.
// fit_least_squares() asks for one only at its start and at accepted points, so rejected trials
// leave the reference alone.
void LineProblem::evaluate(std::span<const double> x, std::span<double> residuals, std::span<double> jacobian) {
  const std::vector<double> values = table_.spin_parameters(x);
  const calculation::SpinSystem system = system_at(start_, table_, values);
  const calculation::EigenSystem solved = calculation::solve_system(system);
  const bool with_jacobian = !jacobian.empty();
  double farthest = 0;
  for (std::size_t k = 0; k < values.size(); ++k) farthest = std::max(farthest, std::abs(values[k] - accepted_[k]));
  // A long move is tracked in short stages so that the eigenvectors change little between
  // solutions. A move of 2.5 times kFollowingStepHz gives 3 steps: two systems in between, at 1/3
  // and 2/3, and then x itself. The cap bounds the number of extra solutions.
  const int steps = std::min(1000, static_cast<int>(std::ceil(farthest / kFollowingStepHz)));
  // Work goes on in a copy, because the stages below accept new vectors even when x is only a
  // trial.
  StateTracker tracker = tracker_;
  std::vector<double> between(values.size());
  for (int step = 1; step < steps; ++step) {
    const double f = static_cast<double>(step) / steps;
    for (std::size_t k = 0; k < values.size(); ++k) between[k] = accepted_[k] + f * (values[k] - accepted_[k]);
    tracker.follow(calculation::solve_system(system_at(start_, table_, between)), true);
  }
  const std::vector<int> numbers = tracker.follow(solved, true);
  if (with_jacobian) {
    tracker_ = tracker;
    accepted_ = values;
  }
  const int n = residual_count();
  calculated_.resize(n);
  std::vector<calculation::Line> lines(n);
  for (int i = 0; i < n; ++i) {
    current_[i].upper = numbers[2 * i];
    current_[i].lower = numbers[2 * i + 1];
    calculated_[i] = energy_of(solved, current_[i].lower) - energy_of(solved, current_[i].upper);
    // The root of the weight makes the squared residual carry the weight itself: weight 4 and a
    // difference of 0.5 Hz give a residual of 1, and 1 = 4 * 0.5^2.
    residuals[i] = std::sqrt(observed_[i].weight) * (observed_[i].frequency_hz - calculated_[i]);
    lines[i].upper = current_[i].upper;
    lines[i].lower = current_[i].lower;
    lines[i].sub_block = locate(solved, current_[i].upper).first;
  }
  if (!with_jacobian) return;
  const int p = table_.spin_parameter_count();
  std::vector<calculation::Parameter> parameters;
  // The whole system is solved with its spins in their own order, so each spin maps to itself.
  std::vector<int> identity(system.spin_count());
  for (int s = 0; s < system.spin_count(); ++s) identity[s] = s;
  for (int k = 0; k < p; ++k) parameters.push_back(engine_parameter(table_.parameters()[k], identity));
  const calculation::LineDerivatives d = calculation::line_derivatives(solved, lines, parameters);
  const int m = parameter_count();
  std::fill(jacobian.begin(), jacobian.end(), 0.0);
  for (int i = 0; i < n; ++i) {
    const double w = std::sqrt(observed_[i].weight);
    for (int k = 0; k < p; ++k) {
      const int v = table_.free_of(k);
      // Subtracted because the residual is observed minus calculated. Accumulated because several
      // spin parameters may share one free value, whose derivative is the sum of theirs. Fixed
      // parameters have a negative index and are passed over.
      if (v >= 0) jacobian[static_cast<std::size_t>(i) * m + v] -= w * d.frequency[static_cast<std::size_t>(i) * p + k];
    }
  }
}

// Assigns, fits and then collects the result. A missing covariance does not spoil the fit: its
// reason is kept as text beside the fitted values.
LineFit fit_lines(const calculation::SpinSystem& start, const ParameterTable& table, std::vector<ObservedLine> observed,
                  const MarquardtSettings& settings) {
  // evaluate() fills derivatives for spin parameters only, so a free linewidth or scale would have
  // a column of zeros and make J^T J singular.
  if (table.linewidth_free() >= 0 || table.scale_free() >= 0) {
    throw Failure("a fit to line frequencies holds the linewidth and the scale fixed");
  }
  // As many lines as parameters is enough to fit, but covariance_at() wants more, so that case
  // ends with a covariance_failure.
  if (static_cast<int>(observed.size()) < table.free_count()) {
    throw Failure(std::to_string(table.free_count()) + " parameters to fit and only " + std::to_string(observed.size()) +
                  " observed lines");
  }
  const calculation::EigenSystem solved =
      calculation::solve_system(system_at(start, table, table.spin_parameters(table.start_values())));
  LineProblem problem(start, table, assign_lines(solved, std::move(observed)));
  const MarquardtResult result = fit_least_squares(problem, table.start_values(), settings);
  LineFit fit;
  fit.free_values = result.x;
  fit.iterations = result.iterations;
  fit.converged = result.converged;
  fit.reason = result.reason;
  std::vector<double> r(problem.residual_count());
  // The optimiser's last call may have been a rejected trial, which overwrites the states and
  // frequencies too. They are computed again at the final point before being read.
  problem.evaluate(result.x, r, {});
  fit.lines = problem.states();
  fit.calculated_hz = problem.calculated();
  double sum = 0;
  for (std::size_t i = 0; i < fit.lines.size(); ++i) {
    const double e = fit.lines[i].frequency_hz - fit.calculated_hz[i];
    sum += e * e;
  }
  // The weights are left out, so this is a plain deviation in Hz: differences of 0.3 and 0.4 give
  // sqrt(0.25 / 2), about 0.35.
  fit.rms_hz = std::sqrt(sum / static_cast<double>(fit.lines.size()));
  try {
    fit.covariance = covariance_at(problem, result.x);
  } catch (const Failure& failure) {
    fit.covariance_failure = failure.what();
  }
  return fit;
}

}  // namespace krv::fitting
