// large_blocks.cpp -- LAPACK and our quick solver for the eigenstates of sub-blocks, BLAS for their moments
#include "large_blocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "eigen.h"
#include "failure.h"

extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info);
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a, const int* lda,
             const double* vl, const double* vu, const int* il, const int* iu, const double* abstol, int* m, double* w,
             double* z, const int* ldz, int* isuppz, double* work, const int* lwork, int* iwork, const int* liwork,
             int* info);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
}

namespace krv::calculation {

namespace {

/// LAPACK and the quick solver give the eigenvalues rising, each vector contiguous (as ours
/// are): both are turned round into the suite's order, highest energy first.
void highest_first(int size, std::vector<double>& energy, std::vector<double>& vectors) {
  std::reverse(energy.begin(), energy.end());
  const auto n = static_cast<std::size_t>(size);
  for (std::size_t j = 0; j < n / 2; ++j) {
    std::swap_ranges(vectors.begin() + static_cast<std::ptrdiff_t>(j * n),
                     vectors.begin() + static_cast<std::ptrdiff_t>((j + 1) * n),
                     vectors.begin() + static_cast<std::ptrdiff_t>((n - 1 - j) * n));
  }
}

void lapack_failed(const char* routine, int info) {
  throw Failure(std::string(routine) + ": no solution of the sub-block (info " + std::to_string(info) + ")");
}

void solve_dsyevd(int size, std::vector<double>& h, std::vector<double>& energy, std::vector<double>& vectors) {
  energy.assign(static_cast<std::size_t>(size), 0.0);
  int info = 0;
  int lwork = -1;
  int liwork = -1;
  double work_size = 0;
  int iwork_size = 0;
  dsyevd_("V", "U", &size, h.data(), &size, energy.data(), &work_size, &lwork, &iwork_size, &liwork, &info);
  if (info != 0) lapack_failed("dsyevd", info);
  lwork = static_cast<int>(work_size);
  liwork = iwork_size;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevd_("V", "U", &size, h.data(), &size, energy.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  if (info != 0) lapack_failed("dsyevd", info);
  vectors = std::move(h);
}

void solve_dsyevr(int size, std::vector<double>& h, std::vector<double>& energy, std::vector<double>& vectors) {
  const auto n = static_cast<std::size_t>(size);
  energy.assign(n, 0.0);
  vectors.assign(n * n, 0.0);
  std::vector<int> support(2 * n);
  const double none = 0;
  const int no_index = 0;
  const double abstol = 0;  // LAPACK's own choice: full accuracy
  int found = 0;
  int info = 0;
  int lwork = -1;
  int liwork = -1;
  double work_size = 0;
  int iwork_size = 0;
  dsyevr_("V", "A", "U", &size, h.data(), &size, &none, &none, &no_index, &no_index, &abstol, &found, energy.data(),
          vectors.data(), &size, support.data(), &work_size, &lwork, &iwork_size, &liwork, &info);
  if (info != 0) lapack_failed("dsyevr", info);
  lwork = static_cast<int>(work_size);
  liwork = iwork_size;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevr_("V", "A", "U", &size, h.data(), &size, &none, &none, &no_index, &no_index, &abstol, &found, energy.data(),
          vectors.data(), &size, support.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  if (info != 0 || found != size) lapack_failed("dsyevr", info);
}

/// Householder reduction of a row-by-row symmetric matrix (both triangles) to a tridiagonal T:
/// diagonal[k], off[k] joining rows k and k+1. The reflections are kept in the rows of `h` (row
/// k: its vector in columns k+1 .. n-1) with their factors beta[k] (0 where a step was skipped).
void reduce_to_tridiagonal(std::size_t n, std::vector<double>& h, std::vector<double>& diagonal,
                           std::vector<double>& off, std::vector<double>& beta) {
  diagonal.assign(n, 0.0);
  off.assign(n, 0.0);
  beta.assign(n, 0.0);
  std::vector<double> p(n);
  for (std::size_t k = 0; k + 2 < n; ++k) {
    double* v = h.data() + k * n;  // row k, columns k+1 .. n-1: x, then the reflection vector
    diagonal[k] = v[k];
    double tail = 0;  // the squares of x but its first element
    for (std::size_t i = k + 2; i < n; ++i) tail += v[i] * v[i];
    const double x0 = v[k + 1];
    if (tail == 0) {  // already tridiagonal in this row
      off[k] = x0;
      continue;
    }
    const double length = std::sqrt(x0 * x0 + tail);
    const double alpha = x0 > 0 ? -length : length;
    off[k] = alpha;
    v[k + 1] = x0 - alpha;
    const double b = 1 / (length * length - alpha * x0);  // 2 / (v . v)
    beta[k] = b;
    // The trailing matrix B less (v w' + w v'), w = p - (b/2)(p . v) v, p = b B v. B is
    // symmetric, so B v is a sum of its rows.
    std::fill(p.begin() + static_cast<std::ptrdiff_t>(k + 1), p.end(), 0.0);
    for (std::size_t r = k + 1; r < n; ++r) {
      const double weight = b * v[r];
      const double* row = h.data() + r * n;
      for (std::size_t c = k + 1; c < n; ++c) p[c] += weight * row[c];
    }
    double pv = 0;
    for (std::size_t c = k + 1; c < n; ++c) pv += p[c] * v[c];
    const double half = 0.5 * b * pv;
    for (std::size_t c = k + 1; c < n; ++c) p[c] -= half * v[c];
    for (std::size_t r = k + 1; r < n; ++r) {
      double* row = h.data() + r * n;
      const double vr = v[r];
      const double wr = p[r];
      for (std::size_t c = k + 1; c < n; ++c) row[c] -= vr * p[c] + wr * v[c];
    }
  }
  if (n >= 2) off[n - 2] = h[(n - 2) * n + n - 1];
  if (n >= 2) diagonal[n - 2] = h[(n - 2) * n + n - 2];
  diagonal[n - 1] = h[(n - 1) * n + n - 1];
  off[n - 1] = 0;
}

/// Q = H(0) H(1) .. H(n-3) from the reflections kept by reduce_to_tridiagonal(), row by row.
std::vector<double> reflections_product(std::size_t n, const std::vector<double>& h, const std::vector<double>& beta) {
  std::vector<double> q(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) q[i * n + i] = 1;
  std::vector<double> r(n);
  for (std::size_t k = n < 3 ? 0 : n - 2; k-- > 0;) {
    if (beta[k] == 0) continue;
    const double* v = h.data() + k * n;
    // rows k+1 .. n-1 of Q less beta v (v' Q)
    std::fill(r.begin() + static_cast<std::ptrdiff_t>(k + 1), r.end(), 0.0);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double* row = q.data() + i * n;
      for (std::size_t c = k + 1; c < n; ++c) r[c] += v[i] * row[c];
    }
    for (std::size_t i = k + 1; i < n; ++i) {
      double* row = q.data() + i * n;
      const double weight = beta[k] * v[i];
      for (std::size_t c = k + 1; c < n; ++c) row[c] -= weight * r[c];
    }
  }
  return q;
}

/// The eigenvalues of T by the implicit QL method with Wilkinson's shift (diagonal and off
/// destroyed; off[n-1] = 0 on entry). False when one does not converge in 60 passes.
bool tridiagonal_eigenvalues(std::size_t n, std::vector<double>& d, std::vector<double>& e) {
  constexpr double kUlp = 2.220446049250313e-16;
  for (std::size_t l = 0; l < n; ++l) {
    for (int pass = 0;; ++pass) {
      std::size_t m = l;
      for (; m + 1 < n; ++m) {
        if (std::fabs(e[m]) <= kUlp * (std::fabs(d[m]) + std::fabs(d[m + 1]))) break;
      }
      if (m == l) break;
      if (pass == 60) return false;
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = std::sqrt(g * g + 1);
      g = d[m] - d[l] + e[l] / (g + (g >= 0 ? r : -r));
      double s = 1;
      double c = 1;
      double p = 0;
      bool underflow = false;
      for (std::size_t i = m; i-- > l;) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = std::sqrt(f * f + g * g);
        e[i + 1] = r;
        if (r == 0) {  // the rotation vanishes: T splits here
          d[i + 1] -= p;
          e[m] = 0;
          underflow = true;
          break;
        }
        const double inverse = 1 / r;
        s = f * inverse;
        c = g * inverse;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0;
    }
  }
  return true;
}

/// T - lambda factorised by Gaussian elimination with row interchanges: U's three diagonals,
/// the multipliers and which rows were exchanged. A pivot that vanishes is replaced by `tiny`;
/// the pivots are kept as their reciprocals, so that the solves only multiply.
struct ShiftedFactors {
  std::vector<double> u0, u1, u2, multiplier;  // u0: 1 / pivot
  std::vector<char> swapped;
  explicit ShiftedFactors(std::size_t n) : u0(n), u1(n), u2(n), multiplier(n), swapped(n) {}

  void factorise(std::size_t n, const std::vector<double>& d, const std::vector<double>& e, double lambda, double tiny) {
    // Rows i: e[i-1], d[i] - lambda, e[i].
    double diag = d[0] - lambda;
    double sup = n > 1 ? e[0] : 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double sub = e[i];  // row i+1's element in column i
      const double next_diag = d[i + 1] - lambda;
      const double next_sup = i + 2 < n ? e[i + 1] : 0;
      if (std::fabs(diag) >= std::fabs(sub)) {
        if (diag == 0) diag = tiny;
        const double mult = sub / diag;
        u0[i] = diag;
        u1[i] = sup;
        u2[i] = 0;
        multiplier[i] = mult;
        swapped[i] = 0;
        diag = next_diag - mult * sup;
        sup = next_sup;
      } else {
        const double mult = diag / sub;
        u0[i] = sub;
        u1[i] = next_diag;
        u2[i] = next_sup;
        multiplier[i] = mult;
        swapped[i] = 1;
        diag = sup - mult * next_diag;
        sup = -mult * next_sup;
      }
    }
    u0[n - 1] = diag == 0 ? tiny : diag;
    for (std::size_t i = 0; i < n; ++i) u0[i] = 1 / u0[i];
  }

  /// (T - lambda) x = y, x in place of y.
  void solve(std::size_t n, double* y) const {
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (swapped[i]) {
        const double t = y[i];
        y[i] = y[i + 1];
        y[i + 1] = t - multiplier[i] * y[i];
      } else {
        y[i + 1] -= multiplier[i] * y[i];
      }
    }
    y[n - 1] *= u0[n - 1];
    if (n >= 2) y[n - 2] = (y[n - 2] - u1[n - 2] * y[n - 1]) * u0[n - 2];
    for (std::size_t i = n - 2; i-- > 0;) y[i] = (y[i] - u1[i] * y[i + 1] - u2[i] * y[i + 2]) * u0[i];
  }
};

/// |T y - lambda y| for a unit vector y.
double residual_of(std::size_t n, const std::vector<double>& d, const std::vector<double>& e, double lambda,
                   const double* y) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double t = (d[i] - lambda) * y[i];
    if (i > 0) t += e[i - 1] * y[i - 1];
    if (i + 1 < n) t += e[i] * y[i + 1];
    sum += t * t;
  }
  return std::sqrt(sum);
}

double dot(const double* a, const double* b, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

void scale_to_unit(double* y, std::size_t n) {
  const double inverse = 1 / std::sqrt(dot(y, y, n));
  for (std::size_t i = 0; i < n; ++i) y[i] *= inverse;
}

/// Our own route for the sub-blocks of an in-process calculation: Householder reduction, the
/// eigenvalues of T by implicit QL, one vector per eigenvalue by inverse iteration on T
/// (orthogonalised within a cluster of close eigenvalues), carried back by one matrix product
/// with the reflections' product. Each vector is checked at the end (its residual on T and, in
/// a cluster, its overlap with the others); where a check fails, the sub-block is solved by
/// dsyevd instead. Energies rising, as LAPACK gives them.
void solve_householder_ql(int size, std::vector<double>& h, std::vector<double>& energy, std::vector<double>& vectors) {
  const auto n = static_cast<std::size_t>(size);
  if (n == 1) {
    energy = {h[0]};
    vectors = {1.0};
    return;
  }
  const std::vector<double> original = h;
  const auto fall_back = [&] {
    h = original;
    solve_dsyevd(size, h, energy, vectors);
  };
  std::vector<double> diagonal;
  std::vector<double> off;
  std::vector<double> beta;
  reduce_to_tridiagonal(n, h, diagonal, off, beta);
  double norm = 0;  // the largest absolute row sum of T
  for (std::size_t i = 0; i < n; ++i) {
    norm = std::max(norm, std::fabs(diagonal[i]) + std::fabs(off[i]) + (i > 0 ? std::fabs(off[i - 1]) : 0));
  }
  if (!std::isfinite(norm) || norm > 1e150) return fall_back();
  std::vector<double> values = diagonal;
  std::vector<double> e = off;
  if (!tridiagonal_eigenvalues(n, values, e)) return fall_back();
  std::sort(values.begin(), values.end());

  constexpr double kUlp = 2.220446049250313e-16;
  const double tiny = norm == 0 ? kUlp : kUlp * norm;
  const double cluster_gap = 1e-3 * norm;
  const double precise = 8 * kUlp * static_cast<double>(n) * norm;       // residual of a converged vector
  const double acceptable = 1e3 * kUlp * static_cast<double>(n) * norm;  // the most one may keep
  std::vector<double> y(n * n);  // eigenvector j of T in y[j * n ..]
  ShiftedFactors factors(n);
  std::vector<double> shifted(n);
  std::size_t cluster = 0;  // the first vector of the current cluster
  for (std::size_t j = 0; j < n; ++j) {
    double lambda = values[j];
    if (j > 0 && values[j] - values[j - 1] > cluster_gap) cluster = j;
    // Equal eigenvalues of a cluster are set apart a little, so that each has its own
    // factorisation.
    if (j > cluster) lambda = std::max(lambda, shifted[j - 1] + 10 * tiny);
    shifted[j] = lambda;
    factors.factorise(n, diagonal, off, lambda, tiny);
    double* vector = y.data() + j * n;
    for (std::size_t i = 0; i < n; ++i) vector[i] = 1.0 + 0.1 * static_cast<double>((i * 7 + j * 3) % 11);
    // A lone eigenvalue's vector is taken once its residual is at the working precision, which
    // one solve mostly gives; in a cluster every vector is solved and orthogonalised at least
    // twice. Up to three solves; a vector still off then sends the sub-block to dsyevd.
    const bool in_cluster = j > cluster || (j + 1 < n && values[j + 1] - values[j] <= cluster_gap);
    double residual = 0;
    for (int solves = 1; solves <= 3; ++solves) {
      factors.solve(n, vector);
      for (std::size_t k = cluster; k < j; ++k) {
        const double* other = y.data() + k * n;
        const double overlap = dot(vector, other, n);
        for (std::size_t i = 0; i < n; ++i) vector[i] -= overlap * other[i];
      }
      scale_to_unit(vector, n);
      residual = residual_of(n, diagonal, off, values[j], vector);
      if (residual <= precise && (solves >= 2 || !in_cluster)) break;
    }
    if (!(residual <= acceptable)) return fall_back();
    for (std::size_t k = cluster; k < j; ++k) {
      if (!(std::fabs(dot(vector, y.data() + k * n, n)) <= 1e3 * kUlp * static_cast<double>(n))) return fall_back();
    }
  }

  // vectors = Y Q' (row by row): as BLAS sees the storage, Q' and Y' are columns.
  const std::vector<double> q = reflections_product(n, h, beta);
  energy = values;
  vectors.assign(n * n, 0.0);
  const double one = 1;
  const double zero = 0;
  dgemm_("T", "N", &size, &size, &size, &one, q.data(), &size, y.data(), &size, &zero, vectors.data(), &size);
}

}  // namespace

void solve_large_sub_block(int size, std::vector<double>& h, std::vector<double>& energy, std::vector<double>& vectors,
                           LargeSolver solver) {
  switch (solver) {
    case LargeSolver::suite:
      eigen::solve(size, h, energy, vectors, eigen::golden_fraction());
      return;
    case LargeSolver::dsyevd:
      solve_dsyevd(size, h, energy, vectors);
      break;
    case LargeSolver::dsyevr:
      solve_dsyevr(size, h, energy, vectors);
      break;
    case LargeSolver::householder_ql:
      solve_householder_ql(size, h, energy, vectors);
      break;
  }
  highest_first(size, energy, vectors);
}

FunctionPositions function_positions(const EigenSystem& solved) {
  FunctionPositions position(std::size_t{1} << solved.spin_count, 0);
  for (const SubBlockStates& block : solved.sub_blocks) {
    for (std::size_t a = 0; a < block.functions.size(); ++a) position[block.functions[a]] = static_cast<int>(a);
  }
  return position;
}

void product_moments(const SubBlockStates& lower, const SubBlockStates& upper, const FunctionPositions& position,
                     std::vector<double>& moments, std::vector<double>& lowered) {
  const int nl = lower.size();
  const int nu = upper.size();
  const auto l = static_cast<std::size_t>(nl);
  const auto u = static_cast<std::size_t>(nu);
  // The upper functions that one spin flip joins to each lower function (each of its alpha spins
  // turned beta), by increasing pattern: joined[start[a] .. start[a+1]-1].
  const BasisPattern spins = position.size() - 1;
  std::vector<int> start(l + 1, 0);
  std::vector<int> joined;
  joined.reserve(l * static_cast<std::size_t>(std::popcount(spins)));
  for (std::size_t a = 0; a < l; ++a) {
    const BasisPattern f = lower.functions[a];
    for (BasisPattern alpha = ~f & spins; alpha != 0; alpha &= alpha - 1) {
      joined.push_back(position[f | (alpha & (~alpha + 1))]);
    }
    start[a + 1] = static_cast<int>(joined.size());
  }
  // lowered(j, a): the lowering operator applied to upper vector j, its component on lower
  // function a. Each moment is then a dot product of a lower vector with a row of it.
  lowered.resize(u * l);
  for (std::size_t j = 0; j < u; ++j) {
    const double* vector = upper.vectors.data() + j * u;
    double* row = lowered.data() + j * l;
    for (std::size_t a = 0; a < l; ++a) {
      double s = 0;
      for (int c = start[a]; c < start[a + 1]; ++c) s += vector[joined[static_cast<std::size_t>(c)]];
      row[a] = s;
    }
  }
  // Column-major, as BLAS sees it: the lower vectors are the columns of L (l x nl), the rows of
  // `lowered` the columns of G (l x nu); moment' (nu x nl) = G' L, i.e. moments[i * nu + j].
  moments.resize(l * u);
  const double one = 1;
  const double zero = 0;
  dgemm_("T", "N", &nu, &nl, &nl, &one, lowered.data(), &nl, lower.vectors.data(), &nl, &zero, moments.data(), &nu);
}

}  // namespace krv::calculation
