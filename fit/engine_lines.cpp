// engine_lines.cpp -- the fit's lines from the engine, group of coupled spins by group
#include "engine_lines.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "failure.h"

namespace krv::fitting {

// The fit holds shifts in Hz while the engine's system holds ppm, so at 400 MHz a value of 2880
// becomes 7.2 ppm. Couplings stay in Hz. The loop relies on the table listing its spin parameters
// first, in the order of `values`. Whatever the table doesn't name keeps its value from `start`.
calculation::SpinSystem system_at(const calculation::SpinSystem& start, const ParameterTable& table,
                                  std::span<const double> values) {
  calculation::SpinSystem system = start;
  const auto& parameters = table.parameters();
  for (int k = 0; k < table.spin_parameter_count(); ++k) {
    const FitParameter& parameter = parameters[k];
    if (parameter.kind == FitParameter::Kind::shift) {
      system.shift_ppm[parameter.s] = values[k] / system.spectrometer_mhz;
    } else {
      system.set_coupling(parameter.s, parameter.t, values[k]);
    }
  }
  return system;
}

// The caller must pass a parameter whose spins belong to the group, because their entries in
// `spin_in_group` would otherwise be -1. A shift has only one spin, so its `t` is set to 0.
calculation::Parameter engine_parameter(const FitParameter& parameter, std::span<const int> spin_in_group) {
  calculation::Parameter engine;
  engine.kind = parameter.kind == FitParameter::Kind::shift ? calculation::Parameter::Kind::shift
                                                            : calculation::Parameter::Kind::coupling;
  engine.s = spin_in_group[parameter.s];
  engine.t = parameter.kind == FitParameter::Kind::coupling ? spin_in_group[parameter.t] : 0;
  return engine;
}

namespace {

// Union-find lookup that halves the path as it climbs: each visited spin is re-pointed to its
// grandparent, which shortens later lookups.
int root(std::vector<int>& parent, int s) {
  while (parent[s] != s) s = parent[s] = parent[parent[s]];
  return s;
}

}  // namespace

// Grouping happens once, here, and lines() reuses it at every point of the fit. The table is held
// by reference and must outlive this object.
EngineLines::EngineLines(calculation::SpinSystem start, const ParameterTable& table)
    : start_(std::move(start)), table_(table) {
  const int n = start_.spin_count();
  const auto& parameters = table.parameters();
  // Spins joined by a non-zero coupling or by a fitted one, directly or through others.
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  const auto join = [&](int s, int t) { parent[root(parent, s)] = root(parent, t); };
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) {
      if (start_.coupling(s, t) != 0) join(s, t);
    }
  }
  for (int k = 0; k < table.spin_parameter_count(); ++k) {
    if (parameters[k].kind == FitParameter::Kind::coupling) join(parameters[k].s, parameters[k].t);
  }
  // Scanning spins upwards numbers the groups by their lowest spin and keeps each group's spins
  // ascending. With four spins and a single coupling between 0 and 2, the groups are {0, 2}, {1}
  // and {3}.
  std::vector<int> group_of_root(n, -1);
  for (int s = 0; s < n; ++s) {
    int& g = group_of_root[root(parent, s)];
    if (g < 0) {
      g = static_cast<int>(groups_.size());
      groups_.emplace_back();
    }
    groups_[g].push_back(s);
  }
  for (const auto& spins : groups_) {
    Group group;
    group.spins = spins;
    std::vector<int> spin_in_group(n, -1);
    for (std::size_t i = 0; i < spins.size(); ++i) spin_in_group[spins[i]] = static_cast<int>(i);
    for (int k = 0; k < table.spin_parameter_count(); ++k) {
      // Testing the first spin is enough, since the joins above put both spins of a table coupling
      // in one group.
      if (spin_in_group[parameters[k].s] < 0) continue;
      group.table_parameter.push_back(k);
      group.parameters.push_back(engine_parameter(parameters[k], spin_in_group));
    }
    work_.push_back(std::move(group));
  }
}

LineSet EngineLines::lines(std::span<const double> spin_parameters, bool with_derivatives) {
  const calculation::SpinSystem system = system_at(start_, table_, spin_parameters);
  const int p = table_.spin_parameter_count();
  LineSet set;
  set.parameter_count = p;
  struct Solved {
    calculation::EigenSystem states;
    std::vector<calculation::Line> lines;
  };
  // All groups are solved before any line is dropped, because the cut-off is relative to the
  // strongest line of the whole system, not of one group.
  std::vector<Solved> solved;
  double strongest = 0;
  for (const Group& group : work_) {
    Solved s;
    s.states = calculation::solve_system(calculation::subsystem(system, group.spins));
    s.lines = calculation::lines_of(s.states);
    for (const auto& line : s.lines) strongest = std::max(strongest, line.intensity);
    solved.push_back(std::move(s));
  }
  for (std::size_t g = 0; g < work_.size(); ++g) {
    std::vector<calculation::Line> kept;
    for (const auto& line : solved[g].lines) {
      if (line.intensity >= kWeakestModelLine * strongest) kept.push_back(line);
    }
    for (const auto& line : kept) {
      set.frequency_hz.push_back(line.frequency_hz);
      set.intensity.push_back(line.intensity);
    }
    if (!with_derivatives) continue;
    const Group& group = work_[g];
    const std::size_t first = set.d_frequency.size();
    set.d_frequency.resize(first + kept.size() * p, 0.0);
    set.d_intensity.resize(first + kept.size() * p, 0.0);
    // The rows were already added as zeros, so the derivative arrays stay in step with the lines.
    if (group.parameters.empty()) continue;
    const calculation::LineDerivatives d = calculation::line_derivatives(solved[g].states, kept, group.parameters);
    const int q = d.parameter_count;
    for (std::size_t l = 0; l < kept.size(); ++l) {
      for (int j = 0; j < q; ++j) {
        set.d_frequency[first + l * p + group.table_parameter[j]] = d.frequency[l * q + j];
        set.d_intensity[first + l * p + group.table_parameter[j]] = d.intensity[l * q + j];
      }
    }
  }
  return set;
}

}  // namespace krv::fitting
