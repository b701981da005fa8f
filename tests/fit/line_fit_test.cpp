// line_fit_test.cpp -- fits to observed line frequencies: reference systems of 2 to 7 spins come
// back from their own lines, states followed through a level crossing, the observed-lines file
#include "line_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_lines.h"
#include "failure.h"
#include "krvfit.h"
#include "reference_systems.h"
#include "test_support.h"

namespace krv::fitting {
namespace {

/// A reference system as a spin-system file: spins labelled 1..n, every listed coupling.
SpinSystemFile file_of(const test::ReferenceSystem& reference) {
  SpinSystemFile file;
  file.spectrometer_mhz = reference.spectrometer_mhz;
  for (int s = 1; s <= reference.spins(); ++s) {
    file.labels.push_back("H" + std::to_string(s));
    file.shift_ppm.push_back(reference.shift_ppm(s));
  }
  for (const auto& c : reference.couplings) file.couplings.push_back({c.s - 1, c.t - 1, c.hz});
  return file;
}

calculation::SpinSystem engine_of(const SpinSystemFile& file) {
  calculation::SpinSystem system;
  system.spectrometer_mhz = file.spectrometer_mhz;
  system.labels = file.labels;
  system.shift_ppm = file.shift_ppm;
  system.coupling_hz = file.coupling_matrix();
  return system;
}

/// The state numbers of `to` that the states of `from` become when the system is moved from the
/// one to the other in small steps, each state taken at each step to the state of its sub-block
/// that its eigenvector overlaps most: the numbering of the start a chemist sees.
std::vector<int> numbers_along(const calculation::SpinSystem& from, const calculation::SpinSystem& to) {
  constexpr int kSteps = 200;
  auto previous = calculation::solve_system(from);
  int count = 0;
  for (const auto& block : previous.sub_blocks) count += block.size();
  std::vector<int> number(count + 1);  // [state of from] = its state now
  for (int s = 1; s <= count; ++s) number[s] = s;
  for (int step = 1; step <= kSteps; ++step) {
    calculation::SpinSystem between = from;
    const double f = static_cast<double>(step) / kSteps;
    for (int s = 0; s < from.spin_count(); ++s) between.shift_ppm[s] += f * (to.shift_ppm[s] - from.shift_ppm[s]);
    for (std::size_t k = 0; k < from.coupling_hz.size(); ++k) between.coupling_hz[k] += f * (to.coupling_hz[k] - from.coupling_hz[k]);
    const auto now = calculation::solve_system(between);
    std::vector<int> moved(count + 1);
    for (std::size_t b = 0; b < now.sub_blocks.size(); ++b) {
      const auto& old_block = previous.sub_blocks[b];
      const auto& new_block = now.sub_blocks[b];
      for (int i = 0; i < old_block.size(); ++i) {
        int best = 0;
        double most = -1;
        for (int j = 0; j < new_block.size(); ++j) {
          double overlap = 0;
          for (int a = 0; a < old_block.size(); ++a) overlap += old_block.component(i, a) * new_block.component(j, a);
          if (std::abs(overlap) > most) most = std::abs(overlap), best = j;
        }
        moved[old_block.first_state + i] = new_block.first_state + best;
      }
    }
    for (int s = 1; s <= count; ++s) number[s] = moved[number[s]];
    previous = now;
  }
  return number;
}

/// Every line of `truth` above a thousandth of the strongest, its states numbered as in `start`.
std::vector<ObservedLine> own_lines(const SpinSystemFile& truth, const SpinSystemFile& start) {
  const auto lines = calculation::lines_of(calculation::solve_system(engine_of(truth)));
  const auto number = numbers_along(engine_of(truth), engine_of(start));
  double strongest = 0;
  for (const auto& line : lines) strongest = std::max(strongest, line.intensity);
  std::vector<ObservedLine> observed;
  for (const auto& line : lines) {
    if (line.intensity >= 1e-3 * strongest) observed.push_back({line.frequency_hz, 1, number[line.upper], number[line.lower]});
  }
  return observed;
}

struct LineCase {
  test::ReferenceSystem system;
  std::vector<std::vector<std::string>> same;
};

std::vector<LineCase> line_cases() {
  using test::ReferenceSystem;
  const ReferenceSystem aabb{"AA'BB'", 300.13, {2258.25, 2258.25, 2195.04, 2195.04},
                             {{1, 2, 0.33}, {1, 3, 8.08}, {1, 4, 1.53}, {2, 3, 1.53}, {2, 4, 8.08}, {3, 4, 7.49}}};
  const ReferenceSystem a3x{"A3X", 100, {120, 120, 120, 160}, {{1, 4, 7.1}, {2, 4, 7.1}, {3, 4, 7.1}}};
  const ReferenceSystem five{"ABCDE", 200, {400, 412, 431, 445, 470},
                             {{1, 2, 7.5}, {2, 3, 8.2}, {3, 4, 6.9}, {4, 5, 7.7}, {1, 3, 1.4}, {2, 4, 1.1}, {1, 5, 0.6}}};
  const ReferenceSystem six{"six ring spins", 400, {2900, 2911, 2925, 2932, 2950, 2961},
                            {{1, 2, 7.8}, {2, 3, 7.4}, {3, 4, 7.6}, {4, 5, 7.1}, {5, 6, 8.0}, {1, 6, 1.2},
                             {1, 3, 1.5}, {2, 4, 1.3}, {3, 5, 1.4}, {4, 6, 1.6}}};
  return {
      {test::ab(), {}},
      {test::abx(), {}},
      {aabb, {{"H1", "H2"}, {"H3", "H4"}, {"H1-H3", "H2-H4"}, {"H1-H4", "H2-H3"}}},
      {a3x, {{"H1", "H2", "H3"}, {"H1-H4", "H2-H4", "H3-H4"}}},
      {five, {}},
      {six, {}},
      {test::seven_strongly_coupled(), {}},
  };
}

TEST(line_fit, reference_systems_come_back_from_their_own_lines) {
  for (const LineCase& c : line_cases()) {
    SCOPED_TRACE(c.system.name);
    const SpinSystemFile truth = file_of(c.system);
    // The start: 2 Hz off in every shift and 1 Hz in every coupling, signs alternating by spin
    // and pair but alike within a shared group, so that the start keeps the equivalences.
    SpinSystemFile start = truth;
    const auto sign = [](int k) { return k % 2 == 0 ? 1.0 : -1.0; };
    const auto first_member = [&](const std::string& name) {
      for (const auto& group : c.same) {
        if (std::find(group.begin(), group.end(), name) != group.end()) return group.front();
      }
      return name;
    };
    const auto truth_parameters = fit_parameters(truth);
    std::vector<std::string> names;
    for (const auto& p : truth_parameters) names.push_back(p.name);
    const auto offset_sign = [&](const std::string& name) {
      const auto at = std::find(names.begin(), names.end(), first_member(name)) - names.begin();
      return sign(static_cast<int>(at));
    };
    for (int s = 0; s < start.spin_count(); ++s) start.shift_ppm[s] += 2 * offset_sign(names[s]) / start.spectrometer_mhz;
    for (std::size_t k = 0; k < start.couplings.size(); ++k) {
      start.couplings[k].hz += offset_sign(names[start.spin_count() + k]);
    }
    const ParameterTable table(fit_parameters(start), {"linewidth", "scale"}, c.same);
    const LineFit fit = fit_lines(engine_of(start), table, own_lines(truth, start));
    EXPECT_TRUE(fit.converged) << fit.reason;
    const auto values = table.values_of(fit.free_values);
    for (int k = 0; k < table.spin_parameter_count(); ++k) {
      EXPECT_NEAR(values[k], truth_parameters[k].value, 1e-6) << names[k];
    }
    EXPECT_LT(fit.rms_hz, 1e-6);
  }
}

TEST(line_fit, lines_without_states_take_the_nearest_line_of_the_start_once) {
  // ABX: its lines given without states, in shuffled order, from a start 0.3 Hz off.
  const SpinSystemFile truth = file_of(test::abx());
  auto observed = own_lines(truth, truth);
  std::reverse(observed.begin(), observed.end());
  for (auto& line : observed) line.upper = line.lower = 0;
  SpinSystemFile start = truth;
  start.shift_ppm[0] += 0.3 / start.spectrometer_mhz;
  start.couplings[0].hz -= 0.3;
  const ParameterTable table(fit_parameters(start), {"linewidth", "scale"}, {});
  const LineFit fit = fit_lines(engine_of(start), table, observed);
  const auto values = table.values_of(fit.free_values);
  const auto truth_parameters = fit_parameters(truth);
  for (int k = 0; k < table.spin_parameter_count(); ++k) EXPECT_NEAR(values[k], truth_parameters[k].value, 1e-6) << k;
  // No calculated line was taken twice.
  std::set<std::pair<int, int>> states;
  for (const auto& line : fit.lines) EXPECT_TRUE(states.insert({line.upper, line.lower}).second) << line.frequency_hz;
}

TEST(line_fit, standard_errors_agree_with_the_spread_of_noisy_repeats) {
  // ABX's lines with 0.02 Hz of noise on each frequency, 200 times: the spread of each fitted
  // value and its mean standard error agree within 20 %.
  const SpinSystemFile truth = file_of(test::abx());
  const auto clean = own_lines(truth, truth);
  const ParameterTable table(fit_parameters(truth), {"linewidth", "scale"}, {});
  const int p = table.free_count();
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 0.02);
  constexpr int kRepeats = 200;
  std::vector<double> sum(p, 0), square(p, 0), error(p, 0);
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    auto observed = clean;
    for (auto& line : observed) line.frequency_hz += noise(random);
    const LineFit fit = fit_lines(engine_of(truth), table, observed);
    ASSERT_TRUE(fit.covariance_failure.empty()) << fit.covariance_failure;
    for (int v = 0; v < p; ++v) {
      sum[v] += fit.free_values[v];
      square[v] += fit.free_values[v] * fit.free_values[v];
      error[v] += fit.covariance.errors[v] / kRepeats;
    }
  }
  for (int v = 0; v < p; ++v) {
    const double mean = sum[v] / kRepeats;
    const double spread = std::sqrt((square[v] - kRepeats * mean * mean) / (kRepeats - 1));
    EXPECT_NEAR(error[v] / spread, 1, 0.2) << table.free_name(v) << ": error " << error[v] << ", spread " << spread;
  }
}

TEST(state_tracker, a_state_is_followed_through_a_level_crossing) {
  // AB weakly coupled: in the sub-block of one beta spin, |alpha beta> and |beta alpha> swap
  // their order of energy when the two shifts pass each other.
  calculation::SpinSystem before(2, 100);
  before.shift_ppm = {1.0, 1.2};
  before.set_coupling(0, 1, 0.5);
  calculation::SpinSystem after = before;
  after.shift_ppm = {1.4, 1.2};
  const auto start = calculation::solve_system(before);
  const auto end = calculation::solve_system(after);
  ASSERT_EQ(start.sub_blocks[1].first_state, 2);
  StateTracker tracker(start, std::vector<int>{2, 3});
  EXPECT_EQ(tracker.follow(end, true), (std::vector<int>{3, 2}));
  // Followed from there: the same states, and back at the start their own numbers again.
  EXPECT_EQ(tracker.follow(end, false), (std::vector<int>{3, 2}));
  EXPECT_EQ(tracker.follow(start, false), (std::vector<int>{2, 3}));
}

TEST(observed_lines_file, columns_and_refusals) {
  test::TempFolder folder;
  const auto write = [](const std::string& text) {
    std::ofstream("lines.csv") << text;
    return std::string("lines.csv");
  };
  const auto lines = read_observed_lines(write("weight,frequency_hz,upper,lower\n2,100.5,3,1\n1,99.5,,\n"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].frequency_hz, 100.5);
  EXPECT_EQ(lines[0].weight, 2);
  EXPECT_EQ(lines[0].upper, 3);
  EXPECT_EQ(lines[0].lower, 1);
  EXPECT_EQ(lines[1].upper, 0);
  const struct {
    std::string text;
    std::string reason;
  } refused[] = {
      {"hz\n1\n", "lines.csv: column \"hz\" is none of frequency_hz, weight, upper, lower"},
      {"frequency_hz,upper\n1,2\n", "lines.csv: a column upper needs a column lower, and the other way round"},
      {"frequency_hz\n", "lines.csv: no line"},
      {"frequency_hz\nabc\n", "lines.csv line 2: \"abc\" is not a number"},
      {"frequency_hz,weight\n1,0\n", "lines.csv line 2: a weight must be above 0"},
      {"frequency_hz,upper,lower\n1,0,1\n", "lines.csv line 2: \"0\" is not a state number (from 1)"},
  };
  for (const auto& r : refused) {
    try {
      read_observed_lines(write(r.text));
      ADD_FAILURE() << r.text;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), r.reason);
    }
  }
}

}  // namespace
}  // namespace krv::fitting
