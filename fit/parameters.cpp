// parameters.cpp -- the table of fitted, fixed and shared parameters
#include "parameters.h"


namespace krv::fitting {

// Turns names into numbers: each parameter gets the index of its free value, or -1 if it is fixed,
// and members of a shared group get the same index. With A, B, C, linewidth and scale, B fixed and
// A and C shared, `free_of_` is 0, -1, 0, 1, 2.
ParameterTable::ParameterTable(std::vector<FitParameter> parameters, const std::vector<std::string>& fixed,
                               const std::vector<std::vector<std::string>>& shared)
    : parameters_(std::move(parameters)) {
  const int n = static_cast<int>(parameters_.size());
  // linewidth(), scale() and spin_parameters() find their values by position and rely on this
  // order.
  if (n < 2 || parameters_[n - 2].kind != FitParameter::Kind::linewidth || parameters_[n - 1].kind != FitParameter::Kind::scale) {
    throw Failure("the parameters of a fit end with the linewidth and the scale");
  }
  spin_count_ = n - 2;
  std::vector<char> is_fixed(n, 0);
  for (const auto& name : fixed) is_fixed[index_of(name, "--fix")] = 1;
  // Each parameter its own group first, then the shared groups joined.
  std::vector<int> group(n);
  for (int k = 0; k < n; ++k) group[k] = k;
  std::vector<char> in_shared(n, 0);
  for (const auto& names : shared) {
    if (names.size() < 2) throw Failure("--same needs two names or more: " + (names.empty() ? std::string() : names.front()));
    const int first = index_of(names.front(), "--same");
    for (const auto& name : names) {
      const int k = index_of(name, "--same");
      // Also refuses a name that stands in two groups. Each `group` entry therefore points
      // straight at its group's first member, with no chains to follow.
      if (in_shared[k]) throw Failure("--same names " + name + " twice");
      if (parameters_[k].kind != parameters_[first].kind) {
        throw Failure("--same " + names.front() + "," + name + ": parameters of different kinds");
      }
      // A group has one free value or none, so its members must be all fixed or all free.
      if (is_fixed[k] != is_fixed[first]) throw Failure("--same " + names.front() + "," + name + ": one is fixed, one is not");
      in_shared[k] = 1;
      group[k] = first;
    }
  }
  free_of_.assign(n, -1);
  std::vector<int> free_of_group(n, -1);
  for (int k = 0; k < n; ++k) {
    if (is_fixed[k]) continue;
    // A reference, so the number given to a group's first free member is there for the later ones.
    // Free values are thus numbered in the order of the table.
    int& v = free_of_group[group[k]];
    if (v < 0) {
      v = static_cast<int>(free_members_.size());
      free_members_.emplace_back();
    }
    free_of_[k] = v;
    free_members_[v].push_back(k);
  }
  for (const auto& members : free_members_) {
    // A group starts at the mean of its members' values: 7.1 and 7.3 start at 7.2. No group is
    // empty, as each is created together with its first member.
    double sum = 0;
    for (const int k : members) sum += parameters_[k].value;
    start_.push_back(sum / static_cast<double>(members.size()));
  }
}

// The exact name is tried over the whole table before the swapped one, which only couplings may
// match. The swap splits at the first dash.
int ParameterTable::index_of(const std::string& name, std::string_view option) const {
  for (std::size_t k = 0; k < parameters_.size(); ++k) {
    if (parameters_[k].name == name) return static_cast<int>(k);
  }
  // A coupling may be named with its labels either way round.
  const auto dash = name.find('-');
  if (dash != std::string::npos) {
    const std::string swapped = name.substr(dash + 1) + "-" + name.substr(0, dash);
    for (std::size_t k = 0; k < parameters_.size(); ++k) {
      if (parameters_[k].kind == FitParameter::Kind::coupling && parameters_[k].name == swapped) return static_cast<int>(k);
    }
  }
  throw Failure(std::string(option) + " " + name + ": no such parameter (a spin's label, LABEL1-LABEL2 of a listed coupling, linewidth or scale)");
}

// Expands the free values, in the numbering of `free_of_`, to one value per parameter; fixed
// parameters keep their value from the table.
std::vector<double> ParameterTable::values_of(std::span<const double> free_values) const {
  std::vector<double> values(parameters_.size());
  for (std::size_t k = 0; k < parameters_.size(); ++k) {
    values[k] = free_of_[k] < 0 ? parameters_[k].value : free_values[free_of_[k]];
  }
  return values;
}

std::vector<double> ParameterTable::spin_parameters(std::span<const double> free_values) const {
  auto values = values_of(free_values);
  // Cuts off the linewidth and the scale, which stand last.
  values.resize(spin_count_);
  return values;
}

double ParameterTable::linewidth(std::span<const double> free_values) const {
  const int v = linewidth_free();
  // A negative index means fixed, and the table's own value is used.
  return v < 0 ? parameters_[spin_count_].value : free_values[v];
}

double ParameterTable::scale(std::span<const double> free_values) const {
  const int v = scale_free();
  return v < 0 ? parameters_[spin_count_ + 1].value : free_values[v];
}

}  // namespace krv::fitting
