// calculation.cpp -- a spin system's line list: connected groups, sub-blocks solved, transitions
#include "calculation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

#include "eigen.h"
#include "failure.h"
#include "spin_hamiltonian.h"
#include "large_blocks.h"
#include "transitions.h"

namespace krv::calculation {

// Turns a spin system into its list of transition lines. The spins are first split into groups
// that couplings connect; each group is then solved one sub-block at a time, by number of beta
// spins, and neighbouring sub-blocks are paired to give frequencies and intensities. Energies and
// eigenvectors travel between the two stages in an EigenSystem, whose sub-blocks must stay in
// order of beta count because pairing goes by position. One option decides whether values are
// rounded as the data files keep them, and in calculate() it also picks the solver and the way
// moments are summed.
double as_written(double value) {
  if (!std::isfinite(value) || value == 0) return value;
  char text[64];
  // The shortest digits that read back: kept when there are at most 16 of them.
  const auto shortest = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const char* const start = text;
  const char* const mantissa_end = std::find(start, static_cast<const char*>(shortest.ptr), 'e');
  const auto digits = std::count_if(start, mantissa_end, [](char c) { return c >= '0' && c <= '9'; });
  // Counting stops at the 'e', so exponent digits do not matter. 0.1 prints as 1e-01 and is
  // returned as it is; 0.1 + 0.2 needs 17 digits (3.0000000000000004e-01) and goes on to be
  // rounded, coming back as 0.3.
  if (digits <= 16) return value;
  // Precision 15 counts the digits after the point, which with the one before it makes 16
  // significant digits.
  const auto rounded = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 15);
  double read = 0;
  std::from_chars(text, rounded.ptr, read);
  return read;
}

std::vector<std::vector<int>> connected_groups(const SpinSystem& system) {
  const int n = system.spin_count();
  std::vector<int> group(static_cast<std::size_t>(n), -1);
  std::vector<std::vector<int>> groups;
  for (int first = 0; first < n; ++first) {
    if (group[static_cast<std::size_t>(first)] >= 0) continue;
    const int g = static_cast<int>(groups.size());
    std::vector<int> spins{first};
    group[static_cast<std::size_t>(first)] = g;
    // The list is both the group and the queue of spins still to be searched, so it grows while it
    // is walked; the loop uses an index because push_back may move the elements. A spin is marked
    // with its group as it is queued, so it cannot enter twice.
    for (std::size_t next = 0; next < spins.size(); ++next) {
      const int s = spins[next];
      for (int t = 0; t < n; ++t) {
        if (t != s && group[static_cast<std::size_t>(t)] < 0 && system.coupling(s, t) != 0) {
          group[static_cast<std::size_t>(t)] = g;
          spins.push_back(t);
        }
      }
    }
    // The search finds spins in coupling order: with couplings 0-3 and 3-1 it collects 0, 3, 1,
    // which becomes 0, 1, 3. A spin without couplings forms a group of its own.
    std::sort(spins.begin(), spins.end());
    groups.push_back(std::move(spins));
  }
  return groups;
}

SpinSystem subsystem(const SpinSystem& system, const std::vector<int>& spins) {
  const int n = static_cast<int>(spins.size());
  SpinSystem part(n, system.spectrometer_mhz);
  for (int s = 0; s < n; ++s) {
    const auto from = static_cast<std::size_t>(spins[static_cast<std::size_t>(s)]);
    part.shift_ppm[static_cast<std::size_t>(s)] = system.shift_ppm[from];
    if (from < system.labels.size()) part.labels[static_cast<std::size_t>(s)] = system.labels[from];
    for (int t = 0; t < n; ++t) {
      // The matrix is row by row with the group's own size n as stride, while the source is
      // addressed by the original spin numbers. The diagonal is left as the constructor set it.
      if (t != s) part.coupling_hz[static_cast<std::size_t>(s * n + t)] = system.coupling(spins[static_cast<std::size_t>(s)], spins[static_cast<std::size_t>(t)]);
    }
  }
  return part;
}

namespace {

/// Which solver takes the sub-blocks that fit the suite's files.
enum class SmallSolver {
  suite,  // the suite's own: the digits KRV2 writes
  quick,  // the fastest exact one, for a calculation that writes no file
};

/// One sub-block solved: energies non-increasing, vectors[j * size + a].
void solve_sub_block(std::vector<double>& h, SubBlockStates& states, const SolveOptions& options, SmallSolver small) {
  // Rounding h before solving and the results after it mimics the two passes through files. A
  // sub-block of one function returns early, its energy already rounded through h.
  const int size = states.size();
  const auto count = static_cast<std::size_t>(size);
  if (options.as_suite_files) {
    for (double& element : h) element = as_written(element);
  }
  if (size == 1) {
    // One function: its element is its energy, its one component 1.
    states.energy = {h[0]};
    states.vectors = {1.0};
    return;
  }
  if (size <= eigen::kCapacity && small == SmallSolver::quick) {
    solve_large_sub_block(size, h, states.energy, states.vectors, kQuickSolver);
  } else if (size <= eigen::kCapacity) {
    // The suite's own solver on its own storage: the digits KRV2 writes.
    static const double phi = eigen::golden_fraction();
    eigen::BlockMatrix a;
    eigen::BlockVector d;
    eigen::BlockMatrix z;
    for (int i = 1; i <= size; ++i) {
      // The suite's arrays count from 1 and h from 0: for size 3, a[2][3] takes h[5]. Only the
      // diagonal and the elements above it are filled.
      for (int k = i; k <= size; ++k) a[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = h[(i - 1) * count + (k - 1)];
    }
    eigen::solve(size, a, d, z, phi);
    states.energy.assign(d.begin() + 1, d.begin() + 1 + size);
    states.vectors.resize(count * count);
    for (int j = 1; j <= size; ++j) {
      // Eigenvector j is column j of z; it is stored here as a contiguous run, the layout the
      // moment sums read.
      for (int i = 1; i <= size; ++i) states.vectors[(j - 1) * count + (i - 1)] = z[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  } else {
    solve_large_sub_block(size, h, states.energy, states.vectors);
  }
  if (options.as_suite_files) {
    for (double& e : states.energy) e = as_written(e);
    for (double& c : states.vectors) c = as_written(c);
  }
}

EigenSystem solve_all(const SpinSystem& system, const SolveOptions& options, SmallSolver small) {
  const int n = system.spin_count();
  EigenSystem solved;
  solved.spin_count = n;
  // States are numbered from 1 straight through the sub-blocks: for three spins, of sizes 1, 3, 3
  // and 1, the first states are 1, 2, 5 and 8.
  int first_state = 1;
  for (int k = 0; k <= n; ++k) {
    SubBlockStates states;
    states.beta_count = k;
    states.first_state = first_state;
    states.functions = sub_block_functions(n, k);
    std::vector<double> h = sub_block_hamiltonian(system, states.functions);
    solve_sub_block(h, states, options, small);
    // The size has to be read before the states are moved into the result on the next line.
    first_state += states.size();
    solved.sub_blocks.push_back(std::move(states));
  }
  return solved;
}

}  // namespace


EigenSystem solve_system(const SpinSystem& system) { return solve_system(system, SolveOptions{}); }

EigenSystem solve_system(const SpinSystem& system, const SolveOptions& options) {
  // Uses the suite's solver where a sub-block fits even when rounding is off, unlike calculate(),
  // which then takes the quick one.
  return solve_all(system, options, SmallSolver::suite);
}

namespace {

/// How the moments of a sub-block pair are added up.
enum class MomentSums {
  suite,    // term by term as KRV3 adds them where both sub-blocks fit its files: its digits
  product,  // a gather and one matrix product for every pair: exact, and faster
};

/// Every transition of `solved` appended to `lines` in the line file's order.
void append_lines(const EigenSystem& solved, int component, MomentSums sums, std::vector<Line>& lines) {
  const double scale = intensity_scale_of(solved.spin_count);
  std::size_t count = 0;
  for (std::size_t k = 1; k < solved.sub_blocks.size(); ++k) {
    // Every lower state pairs with every upper one: three spins give 1*3 + 3*3 + 3*1 = 15 lines.
    count += solved.sub_blocks[k - 1].functions.size() * solved.sub_blocks[k].functions.size();
  }
  lines.reserve(lines.size() + count);
  const FunctionPositions position = function_positions(solved);
  std::vector<double> moments;
  std::vector<double> lowered;
  for (std::size_t k = 1; k < solved.sub_blocks.size(); ++k) {
    const SubBlockStates& lower = solved.sub_blocks[k - 1];
    const SubBlockStates& upper = solved.sub_blocks[k];
    const int nl = lower.size();
    const int nu = upper.size();
    // Both sub-blocks of the pair must fit; if just one is too large, the matrix product is used
    // even in suite mode.
    if (sums == MomentSums::suite && std::max(nl, nu) <= eigen::kCapacity) {
      moments = transition_moments({lower.vectors.data(), static_cast<std::size_t>(nl), nl},
                                   {upper.vectors.data(), static_cast<std::size_t>(nu), nu},
                                   lowering_map(lower.functions, upper.functions));
    } else {
      product_moments(lower, upper, position, moments, lowered);
    }
    const double* moment = moments.data();
    for (int i = 0; i < nl; ++i) {
      const double lower_energy = lower.energy[static_cast<std::size_t>(i)];
      for (int j = 0; j < nu; ++j) {
        Line& line = lines.emplace_back();
        line.lower = lower.first_state + i;
        line.upper = upper.first_state + j;
        line.frequency_hz = checked(lower_energy - upper.energy[static_cast<std::size_t>(j)], "transition frequency");
        // The moments are consumed in sequence, upper states running fastest, so these loops must
        // keep the order in which the moments are laid out.
        line.intensity = intensity_of(*moment++, scale);
        // State numbers start again at 1 in each group, so a line's states are identified only
        // together with its component.
        line.component = component;
        line.sub_block = upper.beta_count;
      }
    }
  }
}

}  // namespace

std::vector<Line> lines_of(const EigenSystem& solved, int component) {
  std::vector<Line> lines;
  append_lines(solved, component, MomentSums::suite, lines);
  return lines;
}

Calculation calculate(const SpinSystem& system) { return calculate(system, SolveOptions{}); }

Calculation calculate(const SpinSystem& system, const SolveOptions& options) {
  Calculation result;
  result.groups = connected_groups(system);
  // Without the suite's files to match, the quickest exact route throughout.
  const bool files = options.as_suite_files;
  const MomentSums sums = files ? MomentSums::suite : MomentSums::product;
  const SmallSolver small = files ? SmallSolver::suite : SmallSolver::quick;
  // A system without spins has no groups and yields an empty result.
  for (std::size_t g = 0; g < result.groups.size(); ++g) {
    result.solved.push_back(solve_all(subsystem(system, result.groups[g]), options, small));
    append_lines(result.solved.back(), static_cast<int>(g), sums, result.lines);
  }
  return result;
}

}  // namespace krv::calculation
