// derivatives.cpp -- how every line moves with the shifts and couplings
//
// For a parameter p, dH/dp is a fixed operator on the basis functions: Fz of spin s for the shift
// of s, I(s).I(t) for the coupling J(s,t). In the eigenstates of a sub-block it is the matrix
// D = V dH/dp V^T (V holds one eigenvector per row): its diagonal moves the energies
// (Hellmann-Feynman), its off-diagonal part mixes the eigenstates to first order,
//   dv_i = sum over j of M_ji v_j,  M_ji = D_ji / (E_i - E_j),
// and so moves the transition moments T = V(k-1) F V(k)^T between neighbouring sub-blocks, where
// F joins the functions that differ by one spin flip: dT = T M(k) - M(k-1) T (M is antisymmetric).
// A line's intensity is (0.5 t)^2 2^(3-N) = t^2 2^(1-N) with t its moment.
//
// States of one sub-block whose energies agree within a tolerance form a degenerate group. Their
// eigenvectors are any orthonormal basis of the group's space, and no derivative of a single one
// of them exists; what a spectrum sees does: the lines between a group of sub-block k-1 and a
// group of sub-block k fall at one frequency, as one line of their summed intensity. Inside a
// group the mixing is left out (it would divide by the vanishing energy difference, and it only
// turns the group's basis, which leaves the summed intensity as it is); the mixing with the other
// states moves the group's space, and with it the summed intensity, exactly; a single line's share
// of it depends on the basis the solver chose. Every line of such a cluster gets the frequency
// derivative of the cluster's intensity-weighted centre, which is the first-order motion of the
// spectrum (of a cluster without intensity, the plain mean). Both are linear in dH/dp, so that
// the derivatives by parameters that share one value add up to the derivative by that value.
#include "derivatives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "failure.h"

namespace krv::calculation {
namespace {

/// A dense row-major matrix of the sizes of one sub-block or one pair of sub-blocks. Its rows are
/// padded with zeros to a multiple of the product's column strip.
constexpr int kStrip = 8;

struct Matrix {
  int rows = 0;
  int cols = 0;
  int stride = 0;
  std::vector<double> data;

  void resize(int r, int c) {
    rows = r;
    cols = c;
    stride = (c + kStrip - 1) / kStrip * kStrip;
    data.assign(static_cast<std::size_t>(r) * stride, 0.0);
  }
  double* row(int i) { return data.data() + static_cast<std::size_t>(i) * stride; }
  const double* row(int i) const { return data.data() + static_cast<std::size_t>(i) * stride; }
  double operator()(int i, int j) const { return row(i)[j]; }
};

/// c += factor * a b. Two rows of c and a strip of kStrip columns are summed in registers over
/// the whole inner dimension, so that each element of b is loaded once per two rows.
void add_product(const Matrix& a, const Matrix& b, double factor, Matrix& c) {
  for (int i = 0; i < a.rows; i += 2) {
    const bool two = i + 1 < a.rows;
    const double* a0 = a.row(i);
    const double* a1 = two ? a.row(i + 1) : a0;
    for (int j = 0; j < b.cols; j += kStrip) {
      double s0[kStrip] = {};
      double s1[kStrip] = {};
      for (int k = 0; k < a.cols; ++k) {
        const double* r = b.row(k) + j;
        const double f0 = a0[k];
        const double f1 = a1[k];
        for (int w = 0; w < kStrip; ++w) {
          s0[w] += f0 * r[w];
          s1[w] += f1 * r[w];
        }
      }
      double* c0 = c.row(i) + j;
      for (int w = 0; w < kStrip; ++w) c0[w] += factor * s0[w];
      if (!two) continue;
      double* c1 = c.row(i + 1) + j;
      for (int w = 0; w < kStrip; ++w) c1[w] += factor * s1[w];
    }
  }
}

/// The position of each basis function of a sub-block, found by its bit pattern.
class FunctionIndex {
 public:
  FunctionIndex() = default;
  explicit FunctionIndex(const std::vector<BasisPattern>& functions) {
    for (int a = 0; a < static_cast<int>(functions.size()); ++a) sorted_.push_back({functions[a], a});
    std::sort(sorted_.begin(), sorted_.end());
  }
  /// -1 where the pattern is not a function of the sub-block.
  int operator[](BasisPattern pattern) const {
    const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<BasisPattern, int>{pattern, -1});
    return found != sorted_.end() && found->first == pattern ? found->second : -1;
  }

 private:
  std::vector<std::pair<BasisPattern, int>> sorted_;
};

/// What the derivatives keep of one sub-block.
struct SubBlockWork {
  const SubBlockStates* states = nullptr;
  FunctionIndex index;
  Matrix v;                      // v(j, a): component a of eigenvector j
  Matrix vt;                     // vt(a, j) = v(j, a)
  std::vector<int> group_begin;  // the degenerate group of state i: [group_begin[i], group_end[i])
  std::vector<int> group_end;
  Matrix inverse_gap;            // 1 / (E_i - E_j) at (j, i); 0 within the tolerance
  Matrix d;                      // V dH/dp V^T of the current parameter
  Matrix mixing;                 // M of the current parameter
  Matrix terms;                  // the vectors whose outer products make up D, one per row
  Matrix terms_t;                // and one per column
  bool needed = false;
};

/// What the derivatives keep of the transitions from sub-block k-1 to sub-block k.
struct PairWork {
  Matrix moment;           // T(l, u)
  Matrix moment_change;    // dT(l, u) of the current parameter
  std::vector<int> lines;  // positions in the caller's line list
};

BasisPattern spin_bit(int n, int s) { return BasisPattern{1} << (n - 1 - s); }

/// The degenerate groups of a sub-block and the energy gaps of the mixing outside them.
void find_degenerate_groups(SubBlockWork& block, double tolerance) {
  const std::vector<double>& energy = block.states->energy;
  const int m = block.states->size();
  block.group_begin.assign(m, 0);
  block.group_end.assign(m, 0);
  for (int first = 0; first < m;) {
    int end = first + 1;
    while (end < m && std::fabs(energy[end - 1] - energy[end]) <= tolerance) ++end;
    for (int i = first; i < end; ++i) {
      block.group_begin[i] = first;
      block.group_end[i] = end;
    }
    first = end;
  }
  block.inverse_gap.resize(m, m);
  for (int j = 0; j < m; ++j) {
    double* out = block.inverse_gap.row(j);
    for (int i = 0; i < m; ++i) {
      const bool apart = i < block.group_begin[j] || i >= block.group_end[j];
      // Equal energies out of order would be a group too: never a division by a vanishing gap.
      if (apart && std::fabs(energy[i] - energy[j]) > tolerance) out[i] = 1 / (energy[i] - energy[j]);
    }
  }
}

void prepare(SubBlockWork& block, const SubBlockStates& states) {
  block.states = &states;
  block.index = FunctionIndex(states.functions);
  const int m = states.size();
  block.v.resize(m, m);
  for (int j = 0; j < m; ++j) std::copy_n(states.vectors.data() + static_cast<std::size_t>(j) * m, m, block.v.row(j));
  block.vt.resize(m, m);
  for (int j = 0; j < m; ++j) {
    for (int a = 0; a < m; ++a) block.vt.row(a)[j] = states.component(j, a);
  }
}

/// T = V(k-1) F V(k)^T: F V(k)^T first, each lower function's row the sum of the rows of the
/// upper functions it reaches by turning one alpha spin to beta.
void compute_moments(const SubBlockWork& lower, const SubBlockWork& upper, int n, PairWork& pair) {
  const int ml = lower.states->size();
  const int mu = upper.states->size();
  Matrix flipped;
  flipped.resize(ml, mu);
  for (int a = 0; a < ml; ++a) {
    const BasisPattern f = lower.states->functions[a];
    double* out = flipped.row(a);
    for (int s = 0; s < n; ++s) {
      if (f & spin_bit(n, s)) continue;
      const int b = upper.index[f | spin_bit(n, s)];
      if (b < 0) continue;
      const double* in = upper.vt.row(b);
      for (int u = 0; u < mu; ++u) out[u] += in[u];
    }
  }
  pair.moment.resize(ml, mu);
  add_product(lower.v, flipped, 1.0, pair.moment);
}

/// D and M of one sub-block for one parameter. With x_a the components of every eigenvector on
/// basis function a (a column of V), the rows of V being orthonormal make sum over a of x_a x_a^T
/// the identity, so that D needs only the functions where dH/dp differs from a multiple of it:
///   shift of s:      D = 1/2 - sum over functions with s beta of x_a x_a^T
///                      (or -1/2 + the sum over those with s alpha, whichever are fewer);
///   coupling J(s,t): D = 1/4 - 1/2 sum over pairs a, b that exchange s and t of (x_a - x_b)(x_a - x_b)^T,
/// since such a pair's part of I(s).I(t) is -1/4 on the diagonal and 1/2 between them.
void compute_mixing(SubBlockWork& block, const Parameter& p, int n) {
  const SubBlockStates& states = *block.states;
  const int m = states.size();
  const BasisPattern bs = spin_bit(n, p.s);
  std::vector<int> first, second;  // a term's function, and for a coupling its partner
  double identity = 0;
  double factor = 0;
  if (p.kind == Parameter::Kind::shift) {
    const auto beta_count = std::count_if(states.functions.begin(), states.functions.end(),
                                          [bs](BasisPattern f) { return (f & bs) != 0; });
    const bool by_beta = 2 * beta_count <= m;
    for (int a = 0; a < m; ++a) {
      if (((states.functions[a] & bs) != 0) == by_beta) first.push_back(a);
    }
    identity = by_beta ? 0.5 : -0.5;
    factor = by_beta ? -1.0 : 1.0;
  } else {
    const BasisPattern bt = spin_bit(n, p.t);
    for (int a = 0; a < m; ++a) {
      const BasisPattern f = states.functions[a];
      if ((f & bs) == 0 || (f & bt) != 0) continue;  // each pair once: from its function with s beta
      const int b = block.index[f ^ (bs | bt)];
      if (b < 0) continue;
      first.push_back(a);
      second.push_back(b);
    }
    identity = 0.25;
    factor = -0.5;
  }
  const int r = static_cast<int>(first.size());
  block.terms.resize(r, m);
  block.terms_t.resize(m, r);
  for (int q = 0; q < r; ++q) {
    double* out = block.terms.row(q);
    const double* x = block.vt.row(first[q]);
    if (second.empty()) {
      std::copy_n(x, m, out);
    } else {
      const double* y = block.vt.row(second[q]);
      for (int i = 0; i < m; ++i) out[i] = x[i] - y[i];
    }
    for (int i = 0; i < m; ++i) block.terms_t.row(i)[q] = out[i];
  }
  block.d.resize(m, m);
  for (int i = 0; i < m; ++i) block.d.row(i)[i] = identity;
  add_product(block.terms_t, block.terms, factor, block.d);

  block.mixing.resize(m, m);
  for (int j = 0; j < m; ++j) {
    const double* d = block.d.row(j);
    const double* gap = block.inverse_gap.row(j);
    double* out = block.mixing.row(j);
    for (int i = 0; i < m; ++i) out[i] = d[i] * gap[i];
  }
}

bool degenerate(const SubBlockWork& block, int i) { return block.group_end[i] - block.group_begin[i] > 1; }

/// Below this summed squared moment a cluster of lines carries no intensity (its moments are
/// rounding errors of zero) and moves with the plain mean of its frequencies.
constexpr double kNoMoment = 1e-20;

/// d(frequency) of every line of the cluster that the degenerate groups of lower state l and
/// upper state u span: sum of T^2 (dE lower - dE upper) over the cluster's rotated states, as
/// traces that need no rotation, over the summed T^2.
double cluster_frequency_change(const SubBlockWork& lower, const SubBlockWork& upper, const Matrix& moment, int l,
                                int u) {
  const int l0 = lower.group_begin[l], l1 = lower.group_end[l];
  const int u0 = upper.group_begin[u], u1 = upper.group_end[u];
  double weight = 0;
  double weighted = 0;
  for (int i = l0; i < l1; ++i) {
    for (int j = u0; j < u1; ++j) {
      const double t = moment(i, j);
      double lower_moved = 0;  // (D(lower) T)(i, j) within the cluster
      for (int k = l0; k < l1; ++k) lower_moved += lower.d(i, k) * moment(k, j);
      double upper_moved = 0;  // (T D(upper))(i, j) within the cluster
      for (int k = u0; k < u1; ++k) upper_moved += moment(i, k) * upper.d(k, j);
      weight += t * t;
      weighted += t * (lower_moved - upper_moved);
    }
  }
  if (weight > kNoMoment) return weighted / weight;
  double lower_trace = 0;
  for (int i = l0; i < l1; ++i) lower_trace += lower.d(i, i);
  double upper_trace = 0;
  for (int j = u0; j < u1; ++j) upper_trace += upper.d(j, j);
  return lower_trace / (l1 - l0) - upper_trace / (u1 - u0);
}

void check_parameters(const std::vector<Parameter>& parameters, int n) {
  for (const Parameter& p : parameters) {
    const bool spin_ok = p.s >= 0 && p.s < n;
    const bool partner_ok = p.kind == Parameter::Kind::shift || (p.t >= 0 && p.t < n && p.t != p.s);
    if (!spin_ok || !partner_ok) {
      throw Failure(p.kind == Parameter::Kind::shift
                        ? "derivatives: no spin " + std::to_string(p.s) + " in a system of " + std::to_string(n)
                        : "derivatives: no coupling of spins " + std::to_string(p.s) + " and " + std::to_string(p.t) +
                              " in a system of " + std::to_string(n));
    }
  }
}

void check_system(const EigenSystem& solved) {
  const int n = solved.spin_count;
  if (n < 1 || n > 63 || static_cast<int>(solved.sub_blocks.size()) != n + 1) {
    throw Failure("derivatives: the solved system has " + std::to_string(solved.sub_blocks.size()) +
                  " sub-blocks for " + std::to_string(n) + " spins");
  }
  for (const SubBlockStates& block : solved.sub_blocks) {
    const std::size_t m = block.functions.size();
    if (block.energy.size() != m || block.vectors.size() != m * m) {
      throw Failure("derivatives: sub-block " + std::to_string(block.beta_count + 1) + " is incomplete");
    }
  }
}

/// The local numbers of a line's lower and upper state; a Failure if the line is not a transition
/// of the solved system.
std::pair<int, int> local_states(const EigenSystem& solved, const Line& line) {
  const int k = line.sub_block;
  const int n = solved.spin_count;
  if (k >= 1 && k <= n) {
    const SubBlockStates& lower = solved.sub_blocks[k - 1];
    const SubBlockStates& upper = solved.sub_blocks[k];
    const int l = line.lower - lower.first_state;
    const int u = line.upper - upper.first_state;
    if (l >= 0 && l < lower.size() && u >= 0 && u < upper.size()) return {l, u};
  }
  throw Failure("derivatives: no transition " + std::to_string(line.upper) + " > " + std::to_string(line.lower) +
                " in sub-block " + std::to_string(k) + " of the solved system");
}

}  // namespace

LineDerivatives line_derivatives(const EigenSystem& solved, const std::vector<Line>& lines,
                                 const std::vector<Parameter>& parameters) {
  check_system(solved);
  const int n = solved.spin_count;
  check_parameters(parameters, n);
  const int count = static_cast<int>(parameters.size());

  LineDerivatives result;
  result.parameter_count = count;
  result.frequency.assign(lines.size() * parameters.size(), 0.0);
  result.intensity.assign(lines.size() * parameters.size(), 0.0);

  std::vector<SubBlockWork> blocks(static_cast<std::size_t>(n) + 1);
  std::vector<PairWork> pairs(static_cast<std::size_t>(n) + 1);  // [k]: sub-blocks k-1 and k
  std::vector<std::pair<int, int>> local(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    local[i] = local_states(solved, lines[i]);
    const int k = lines[i].sub_block;
    pairs[k].lines.push_back(static_cast<int>(i));
    blocks[k - 1].needed = blocks[k].needed = true;
  }

  double largest_energy = 1;
  for (const SubBlockStates& block : solved.sub_blocks) {
    for (double e : block.energy) largest_energy = std::max(largest_energy, std::fabs(e));
  }
  // Far above the solver's rounding of the energies (about 1e-14 of them), far below any
  // splitting a spectrum resolves.
  const double tolerance = 1e-9 * largest_energy;
  for (int k = 0; k <= n; ++k) {
    if (!blocks[k].needed) continue;
    prepare(blocks[k], solved.sub_blocks[k]);
    find_degenerate_groups(blocks[k], tolerance);
  }
  for (int k = 1; k <= n; ++k) {
    if (!pairs[k].lines.empty()) compute_moments(blocks[k - 1], blocks[k], n, pairs[k]);
  }

  const double intensity_scale = std::ldexp(1.0, 1 - n);  // (0.5 t)^2 2^(3-N) = t^2 2^(1-N)
  for (int p = 0; p < count; ++p) {
    for (SubBlockWork& block : blocks) {
      if (block.needed) compute_mixing(block, parameters[p], n);
    }
    for (int k = 1; k <= n; ++k) {
      PairWork& pair = pairs[k];
      if (pair.lines.empty()) continue;
      const SubBlockWork& lower = blocks[k - 1];
      const SubBlockWork& upper = blocks[k];
      pair.moment_change.resize(pair.moment.rows, pair.moment.cols);
      add_product(pair.moment, upper.mixing, 1.0, pair.moment_change);
      add_product(lower.mixing, pair.moment, -1.0, pair.moment_change);
      for (int i : pair.lines) {
        const auto [l, u] = local[i];
        const std::size_t at = static_cast<std::size_t>(i) * count + p;
        result.frequency[at] = degenerate(lower, l) || degenerate(upper, u)
                                   ? cluster_frequency_change(lower, upper, pair.moment, l, u)
                                   : lower.d(l, l) - upper.d(u, u);
        result.intensity[at] = 2 * pair.moment(l, u) * pair.moment_change(l, u) * intensity_scale;
      }
    }
  }
  return result;
}

}  // namespace krv::calculation
