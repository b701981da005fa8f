// eigen.cpp -- the suite's symmetric eigen-solver: Householder reduction, shifted QR, inverse iteration
//
// The constants, the tolerances and the order of every operation below decide the eigenvalues to
// the last bit and the order of the eigenstates, and so the state numbering of the later programs.
// Change none of them without checking the stored results of a whole calculation. The target is
// built with -ffp-contract=off so that no multiply-add is fused behind our back.
//
// One addition to the three stages: a vector of a cluster of equal eigenvalues that the
// orthogonalisation cancels is replaced (replace_cancelled_vector). Vectors of distinct
// eigenvalues, and all eigenvalues, are never touched by it.
//
// The stages are written once, for the fixed storage of the suite's sub-blocks (std::array, no
// allocation) and for storage of any size (std::vector); both run the same operations in the
// same order.
#include "eigen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "failure.h"

namespace krv::eigen {

namespace {

/// Precision constant: the relative size below which an off-diagonal element counts as zero.
constexpr double kEpsilon = 1e-10;

/// The storage of a solve: Vector and Matrix indexed from 1 like the block matrix.
struct FixedStorage {
  using Vector = BlockVector;
  using Matrix = BlockMatrix;
  static constexpr bool fixed = true;
};
struct DynamicStorage {
  using Vector = std::vector<double>;
  using Matrix = std::vector<std::vector<double>>;
  static constexpr bool fixed = false;
};

/// A vector of order m, elements 1..m zero.
template <typename Vector>
Vector zero_vector(int m) {
  if constexpr (std::is_same_v<Vector, BlockVector>) {
    (void)m;
    return Vector{};
  } else {
    return Vector(static_cast<std::size_t>(m) + 1, 0.0);
  }
}

/// Work storage of one call, indexed from 1 like the block matrix. The fixed one is not cleared:
/// every element 1..m is written before it is read, and clearing all of it would cost more than a
/// small solve.
template <typename Storage>
struct WorkStorage {
  using Vector = typename Storage::Vector;
  using Matrix = typename Storage::Matrix;
  explicit WorkStorage(int m) {
    if constexpr (!Storage::fixed) {
      const std::size_t n = static_cast<std::size_t>(m) + 1;
      for (Vector* v : {&w1, &w2, &w3, &w4, &w5, &diagonal}) v->assign(n, 0.0);
      vectors.assign(n, Vector(n, 0.0));
    } else {
      (void)m;
    }
  }
  Vector w1;  // off-diagonal e of T (the p/q vector during the reduction)
  Vector w2;  // diagonal d of T (the reflection vector during the reduction; multipliers later)
  Vector w3;  // copy of e for the QR passes; later second upper diagonal and interchange record
  Vector w4;  // first upper diagonal of the factorisation
  Vector w5;  // diagonal of the factorisation
  Vector diagonal;  // copy of the diagonal of T kept for the shifted systems T - lambda I
  /// vectors[j][i] is component i of eigenvector j: each vector contiguous while it is worked on.
  Matrix vectors;
  /// Source of fresh start vectors (replace_cancelled_vector), seeded alike in every call.
  std::minstd_rand fresh{1};
};

/// Raises a Failure when one of values[first .. last] is not finite: the suite's arithmetic stops
/// at an overflow or a division by zero, IEEE arithmetic carries on with inf and NaN.
/// `what` names the values for the reason; it is called only on a failure, so that the check of a
/// sound result costs no text.
template <typename Vector, typename What>
void require_finite(const Vector& values, int first, int last, What what) {
  for (int i = first; i <= last; ++i) {
    if (!std::isfinite(values[i])) checked(values[i], what());
  }
}

/// The solver's progress, handed to the listener if there is one: without one nothing is done
/// for it at all, which in a benchmark would otherwise cost as much as a small sub-block.
class Progress {
 public:
  explicit Progress(SolverListener* listener) : listener_(listener) {}

  /// An empty line, the heading, an empty line.
  void heading(std::string_view text) {
    if (listener_) listener_->heading(text);
  }
  void empty_line() {
    if (listener_) listener_->empty_line();
  }
  void step(int i) {
    if (listener_) listener_->step(i);
  }
  void eigenvalue(int n, double value) {
    if (listener_) listener_->eigenvalue(n, value);
  }
  void eigenvector(int j) {
    if (listener_) listener_->eigenvector(j);
  }

 private:
  SolverListener* listener_;
};

/// The three stages on one kind of storage.
template <typename Storage>
struct Stages {
  using Vector = typename Storage::Vector;
  using Matrix = typename Storage::Matrix;
  using Work = WorkStorage<Storage>;

// ---- stage 1: Householder reduction to tridiagonal form --------------------------------------

/// Reduces the upper triangle of a, row by row from the top, to T with diagonal w2 and
/// off-diagonal w1. Row i of a keeps the reflection vector of step i in a[i][i+1..m] and its
/// scalar h in a[i][i] (0 when the row needed no reflection).
static void reduce_to_tridiagonal(int m, Matrix& a, Work& work, Progress& progress) {
  Vector& w1 = work.w1;
  Vector& w2 = work.w2;
  if (m >= 3) progress.heading("Tridiagonalizing the matrix.");
  for (int i = 1; i <= m - 2; ++i) {
    const int l = i + 1;
    w2[i] = a[i][i];
    progress.step(i);

    // The reflection that zeroes a[i][l+1..m]: u = row i right of the diagonal with g added to
    // its first element, g carrying that element's sign so that nothing cancels.
    double sigma = 0;
    for (int k = l; k <= m; ++k) {
      w2[k] = a[i][k];
      sigma += w2[k] * w2[k];
    }
    double g = std::sqrt(sigma);
    if (w2[l] < 0) g = -g;
    w1[i] = -g;
    w2[l] = w2[l] + g;
    a[i][l] = w2[l];
    // A row whose squares underflow (couplings of 1e-160 Hz and less) is diagonal to the working
    // precision; dividing by its scalar would overflow. It is skipped like a zero row.
    double h = w2[l] * g;
    if (h < std::numeric_limits<double>::min()) h = 0;

    if (h != 0) {
      // p = A u / h, from the upper triangle only: column k above the diagonal, then row k right of it.
      double f = 0;
      for (int k = l; k <= m; ++k) {
        double s = 0;
        for (int r = l; r <= k; ++r) s += a[r][k] * w2[r];
        for (int r = k + 1; r <= m; ++r) s += a[k][r] * w2[r];
        w1[k] = s / h;
        f += w1[k] * w2[k];
      }
      const double kappa = (f * 0.5) / h;
      // w1 becomes -q with q = p - kappa u; the trailing matrix loses u q' + q u'.
      for (int k = l; k <= m; ++k) {
        w1[k] = w2[k] * kappa - w1[k];
        for (int r = l; r <= k; ++r) a[r][k] = w1[r] * w2[k] + w1[k] * w2[r] + a[r][k];
      }
    }
    a[i][i] = h;
  }
  // The last two rows are tridiagonal already.
  w2[m - 1] = a[m - 1][m - 1];
  w2[m] = a[m][m];
  w1[m - 1] = a[m - 1][m];
  w1[m] = 0;
  auto what = [] { return std::string("reduction to tridiagonal form"); };
  require_finite(w2, 1, m, what);
  require_finite(w1, 1, m, what);
}

/// The largest absolute row sum of T.
static double tridiagonal_norm(int m, const Work& work) {
  const Vector& d = work.w2;
  const Vector& e = work.w1;
  double norm = std::fabs(d[1]) + std::fabs(e[1]);
  for (int i = 1; i <= m - 1; ++i) {
    const double t = std::fabs(d[i + 1]) + std::fabs(e[i]) + std::fabs(e[i + 1]);
    if (t > norm) norm = t;
  }
  return checked(norm, "matrix norm");
}

/// An off-diagonal element of T whose square underflows (couplings of 1e-160 Hz and less) and
/// that lies below TOL is set to 0: T splits there, as the QR passes would take it anyway. Left
/// as it is, inverse iteration meets a pivot of that size, divides by it and overflows. The
/// elements of the suite's sub-blocks are far above the threshold, so nothing changes for them.
static void drop_underflowing_off_diagonal(int m, double tol, Work& work) {
  const double underflows = std::sqrt(std::numeric_limits<double>::min());
  for (int i = 1; i <= m - 1; ++i) {
    const double e = std::fabs(work.w1[i]);
    if (e != 0 && e < underflows && e < tol) work.w1[i] = 0;
  }
}

// ---- stage 2: eigenvalues by shifted QR ------------------------------------------------------

/// Eigenvalues of T in d[1..m] (unordered), by QR passes with plane rotations on the unreduced
/// block that ends at the bottom index n. w3 starts as a copy of e and is used up.
static void tridiagonal_eigenvalues(int m, Vector& d, double tol, int pass_limit, Work& work, Progress& progress) {
  Vector& w3 = work.w3;
  progress.heading("Solving for eigenvalues.");
  int n = m;
  int passes = 0;  // QR passes spent on the current bottom index n
  for (;;) {
    int lo = n;
    progress.eigenvalue(n, d[n]);
    // Deflate from the bottom: once e(n-1) is below TOL, d(n) is an eigenvalue. Otherwise find
    // the top lo of the unreduced block that ends at n.
    while (lo > 1 && std::fabs(w3[lo - 1]) >= tol) --lo;
    if (lo == n) {
      --n;
      passes = 0;
      if (n <= 1) break;
      continue;
    }
    if (passes == pass_limit) {
      throw Failure("no convergence of eigenvalue " + std::to_string(n) + " after " + std::to_string(pass_limit) +
                    " passes");
    }
    ++passes;

    // Shift: the eigenvalue of the trailing 2 x 2 matrix nearer to zero; its sign comes from the
    // mean p, not from r.
    double p = (d[n - 1] + d[n]) * 0.5;
    double r = d[n] - p;
    const double sg = p < 0 ? -1.0 : 1.0;
    const double sigma = p - sg * std::sqrt(w3[n - 1] * w3[n - 1] + r * r);

    // One QR pass on T - sigma I over rows lo..n, chasing the rotations down the block.
    double x = d[lo] - sigma;
    d[lo] = x;
    double y = w3[lo];
    r = std::sqrt(x * x + y * y);
    double c = 0;
    double s = 0;
    for (int j = lo; j <= n - 1; ++j) {
      if (j > lo) {
        r = std::sqrt(d[j] * d[j] + w3[j] * w3[j]);
        w3[j - 1] = s * r;
        x = d[j] * c;
        y = w3[j] * c;
      }
      c = d[j] / r;
      s = w3[j] / r;
      p = d[j + 1] - sigma;
      d[j] = (y * c + p * s) * s + x + sigma;
      d[j + 1] = c * p - s * y;
    }
    w3[n - 1] = d[n] * s;
    d[n] = d[n] * c + sigma;
    if (!std::isfinite(d[n])) checked(d[n], "eigenvalue " + std::to_string(n));
  }
  require_finite(d, 1, m, [] { return std::string("eigenvalues"); });
}

// ---- stage 3: eigenvectors by inverse iteration ----------------------------------------------

/// Factorises T - lambda I with row interchanges into an upper triangle of three diagonals
/// (w5, w4, w3) and the multipliers w2. A non-zero w3[i] records that rows i and i+1 were
/// interchanged, which is why a zero fill-in is stored as `fill` (TOL). `fix_pivot` is applied to
/// each pivot before it divides.
template <typename FixPivot>
static void factorise(int m, double fill, FixPivot fix_pivot, Work& work) {
  Vector& w1 = work.w1;
  Vector& w2 = work.w2;
  Vector& w3 = work.w3;
  Vector& w4 = work.w4;
  Vector& w5 = work.w5;
  for (int i = 1; i <= m - 1; ++i) {
    if (std::fabs(w5[i]) < std::fabs(w1[i])) {
      w2[i] = -w5[i] / w1[i];
      w5[i] = w1[i];
      const double t = w5[i + 1];
      w5[i + 1] = w4[i];
      w4[i] = t;
      w3[i] = w4[i + 1];
      if (w3[i] == 0) w3[i] = fill;
      w4[i + 1] = 0;
      fix_pivot(w5[i]);
    } else {
      fix_pivot(w5[i]);
      w2[i] = -w1[i] / w5[i];
    }
    w4[i + 1] = w3[i] * w2[i] + w4[i + 1];
    w5[i + 1] = w4[i] * w2[i] + w5[i + 1];
  }
  fix_pivot(w5[m]);
}

/// The factorisation of inverse iteration: a zero pivot becomes TOL. (After an interchange the
/// pivot is a non-zero off-diagonal element, which this leaves alone.)
static void factorise_shifted(int m, double tol, Work& work) {
  factorise(m, tol, [tol](double& pivot) { if (pivot == 0) pivot = tol; }, work);
}

/// The factorisation once more for a replacement vector (replace_cancelled_vector), with every
/// pivot of magnitude at most `floor` set to +-floor and a zero fill-in recorded as `floor`. When
/// T has split into blocks that share the eigenvalue, each such block has one pivot near zero;
/// exact zeros become TOL above while rounding leaves the others far smaller, so inverse iteration
/// would reach only the block with the smallest pivot. Equal tiny pivots reach all of them.
static void factorise_shifted_evenly(int m, double floor, Work& work) {
  factorise(m, floor, [floor](double& pivot) { if (std::fabs(pivot) <= floor) pivot = pivot < 0 ? -floor : floor; },
            work);
}

/// T - lambda I in the work vectors, ready to be factorised.
static void set_up_shifted(int m, double lambda, Work& work) {
  for (int i = 1; i <= m; ++i) {
    work.w3[i] = 0;
    work.w4[i] = work.w1[i];
    work.w5[i] = work.diagonal[i] - lambda;
  }
}

/// One solve with the factorisation, then v scaled so that its largest component is s4. Returns
/// the largest component before the scaling. Without `eliminate` v is taken as already eliminated.
static double solve_once(int m, double s4, const Work& work, bool eliminate, Vector& v) {
  const Vector& w2 = work.w2;
  const Vector& w3 = work.w3;
  const Vector& w4 = work.w4;
  const Vector& w5 = work.w5;
  if (eliminate) {
    for (int i = 1; i <= m - 1; ++i) {
      if (w3[i] != 0) std::swap(v[i], v[i + 1]);
      v[i + 1] = v[i] * w2[i] + v[i + 1];
    }
  }
  v[m] = v[m] / w5[m];
  v[m - 1] = (v[m - 1] - v[m] * w4[m - 1]) / w5[m - 1];
  for (int i = m - 2; i >= 1; --i) v[i] = ((v[i] - v[i + 1] * w4[i]) - v[i + 2] * w3[i]) / w5[i];
  double largest = 0;
  for (int i = 1; i <= m; ++i) largest = std::max(largest, std::fabs(v[i]));
  const double scale = s4 / largest;
  for (int i = 1; i <= m; ++i) v[i] = v[i] * scale;
  return largest;
}

/// Solves until the vector has grown past 1 (from the second solve on) or five solves are done.
/// The first solve takes the start vector as already eliminated.
static void inverse_iteration(int m, double s4, const Work& work, Vector& v) {
  for (int k = 1;; ++k) {
    const double largest = solve_once(m, s4, work, k > 1, v);
    // The growth test; a vector that has not grown after five solves is taken as it is.
    if (k > 1 && largest > 1) return;
    if (k == 5) return;
  }
}

/// Applies the reflection of reduction step r (vector a[r][r+1..m], scalar h = a[r][r]) to v;
/// a step that needed no reflection has h = 0.
static void reflect(int m, const Matrix& a, int r, Vector& v) {
  const double h = a[r][r];
  if (h == 0) return;
  double s = 0;
  for (int t = r + 1; t <= m; ++t) s += a[r][t] * v[t];
  const double g = -s / h;
  for (int t = r + 1; t <= m; ++t) v[t] = v[t] + a[r][t] * g;
}

/// Takes v from T's basis back to A's: the reflections, last one first.
static void back_transform(int m, const Matrix& a, Vector& v) {
  for (int r = m - 2; r >= 1; --r) reflect(m, a, r, v);
}

/// back_transform() of four vectors side by side: each vector takes the same operations in the
/// same order as on its own, but the sums of different vectors, each a chain of dependent
/// additions, no longer wait for one another.
static void back_transform_four(int m, const Matrix& a, Vector& v0, Vector& v1, Vector& v2,
                         Vector& v3) {
  for (int r = m - 2; r >= 1; --r) {
    const double h = a[r][r];
    if (h == 0) continue;
    double s0 = 0;
    double s1 = 0;
    double s2 = 0;
    double s3 = 0;
    for (int t = r + 1; t <= m; ++t) {
      const double x = a[r][t];
      s0 += x * v0[t];
      s1 += x * v1[t];
      s2 += x * v2[t];
      s3 += x * v3[t];
    }
    const double g0 = -s0 / h;
    const double g1 = -s1 / h;
    const double g2 = -s2 / h;
    const double g3 = -s3 / h;
    for (int t = r + 1; t <= m; ++t) {
      const double x = a[r][t];
      v0[t] = v0[t] + x * g0;
      v1[t] = v1[t] + x * g1;
      v2[t] = v2[t] + x * g2;
      v3[t] = v3[t] + x * g3;
    }
  }
}

/// Takes v from A's basis to T's: the reflections, first one first.
static void forward_transform(int m, const Matrix& a, Vector& v) {
  for (int r = 1; r <= m - 2; ++r) reflect(m, a, r, v);
}

/// Removes from v its parts along the earlier vectors first .. j-1 of the same cluster. Returns
/// the fraction of its length that v keeps (1 when there is nothing to remove).
static double orthogonalise(int m, const Matrix& vectors, int first, int j, Vector& v) {
  if (first >= j) return 1;
  double before = 0;
  for (int t = 1; t <= m; ++t) before += v[t] * v[t];
  for (int q = first; q <= j - 1; ++q) {
    const Vector& earlier = vectors[q];
    double s = 0;
    for (int t = 1; t <= m; ++t) s += earlier[t] * v[t];
    for (int t = 1; t <= m; ++t) v[t] = v[t] + earlier[t] * (-s);
  }
  double after = 0;
  for (int t = 1; t <= m; ++t) after += v[t] * v[t];
  return before > 0 ? std::sqrt(after / before) : 0;
}

/// A vector of a cluster that keeps less than this fraction of its length in the orthogonalisation
/// was nearly in the span of the earlier ones. What is left carries the residuals of the earlier
/// vectors (up to the order of TOL) and rounding error, magnified by the inverse of the fraction:
/// beyond a factor of ten the residual is no longer within the solver's precision.
static constexpr double kKeptLimit = 0.1;

/// Tries for a vector that the orthogonalisation cancelled.
static constexpr int kFreshStarts = 8;

/// Replaces a vector of a cluster that the orthogonalisation cancelled. Two things make the
/// vectors of a cluster of three or more equal eigenvalues (equivalent spins) fall into the span
/// of the earlier ones: the start vectors of one call follow a regular sequence and can be almost
/// linearly dependent, and the pivots of the split blocks of T are uneven (factorise_shifted_evenly).
/// The replacement is factorised evenly and started from a fixed pseudo-random sequence, the same
/// in every call, so the results stay reproducible. The first try that keeps enough is taken (else
/// the one that kept the most), then solved once more and orthogonalised again: the earlier
/// vectors carry residuals of the order of TOL, which the first orthogonalisation passes on,
/// magnified by the inverse of what was kept.
static void replace_cancelled_vector(int m, const Matrix& a, double lambda, double norm, int first, int j, double s4,
                              Work& work, Vector& v) {
  set_up_shifted(m, lambda, work);
  factorise_shifted_evenly(m, std::numeric_limits<double>::epsilon() * norm, work);
  double best_kept = -1;
  for (int start = 1; start <= kFreshStarts && best_kept < kKeptLimit; ++start) {
    Vector trial = zero_vector<Vector>(m);
    for (int i = 1; i <= m; ++i) trial[i] = static_cast<double>(work.fresh()) / std::minstd_rand::max() - 0.5;
    inverse_iteration(m, s4, work, trial);
    if (m >= 3) back_transform(m, a, trial);
    const double kept = orthogonalise(m, work.vectors, first, j, trial);
    if (kept > best_kept) {
      best_kept = kept;
      v = trial;
    }
  }
  if (m >= 3) forward_transform(m, a, v);
  solve_once(m, s4, work, true, v);
  if (m >= 3) back_transform(m, a, v);
  orthogonalise(m, work.vectors, first, j, v);
}

static void normalise(int m, Vector& v) {
  double s = 0;
  for (int t = 1; t <= m; ++t) s += v[t] * v[t];
  const double factor = 1 / std::sqrt(s);
  for (int t = 1; t <= m; ++t) v[t] = v[t] * factor;
}

/// One unit eigenvector per eigenvalue d[1..m], into work.vectors.
static void eigenvectors(int m, const Matrix& a, const Vector& d, double norm, double tol, double phi,
                  Work& work, Progress& progress) {
  const double s4 = std::sqrt(static_cast<double>(m)) * kEpsilon;
  // Eigenvalues closer than SEP belong to one cluster, whose vectors are made orthogonal.
  const double sep = (norm / (std::sqrt(kEpsilon) * m)) * 1e-6;
  // The start vectors run through epsilon times the fractional parts of k x phi, k = 1, 2, ...
  // across all vectors of the call, so that no two start vectors are alike.
  const double delta = kEpsilon * phi;
  // Each vector's inverse iteration and back-transformation depend on its own eigenvalue and
  // start vector alone, and nothing in them shows or fails: they are done for all vectors first,
  // the back-transformations four at a time. What depends on the earlier vectors, and what
  // shows, follows vector by vector as before.
  double u = 0;
  for (int j = 1; j <= m; ++j) {
    Vector& v = work.vectors[j];
    set_up_shifted(m, d[j], work);
    for (int i = 1; i <= m; ++i) {
      u = u + delta;
      if (u >= kEpsilon) u = u - kEpsilon;
      v[i] = u;
    }
    factorise_shifted(m, tol, work);
    inverse_iteration(m, s4, work, v);
  }
  if (m >= 3) {
    Matrix& vectors = work.vectors;
    int j = 1;
    for (; j + 3 <= m; j += 4) back_transform_four(m, a, vectors[j], vectors[j + 1], vectors[j + 2], vectors[j + 3]);
    for (; j <= m; ++j) back_transform(m, a, vectors[j]);
  }

  int cluster_start = 1;
  for (int j = 1; j <= m; ++j) {
    progress.eigenvector(j);
    Vector& v = work.vectors[j];
    while (cluster_start < j && std::fabs(d[cluster_start] - d[j]) >= sep) ++cluster_start;
    if (orthogonalise(m, work.vectors, cluster_start, j, v) < kKeptLimit) {
      replace_cancelled_vector(m, a, d[j], norm, cluster_start, j, s4, work, v);
    }
    normalise(m, v);
    require_finite(v, 1, m, [j] { return "eigenvector " + std::to_string(j); });
  }
}

/// The all-zero sub-block: every vector is an eigenvector of the eigenvalue 0, and inverse
/// iteration would divide 0 by 0. The unit vectors are taken instead.
static void zero_block_eigenvectors(int m, Vector& d, Work& work, Progress& progress) {
  for (int j = 1; j <= m; ++j) {
    progress.eigenvector(j);
    d[j] = 0;
    std::fill(work.vectors[j].begin(), work.vectors[j].end(), 0.0);
    work.vectors[j][j] = 1;
  }
}

};  // struct Stages

}  // namespace

double golden_fraction() { return std::sqrt(5.0) * 0.5 - 0.5; }

namespace {

/// The three stages on storage a (read and destroyed), d and `vectors` (vectors[j][i] is
/// component i of eigenvector j), which the caller copies out.
template <typename Storage>
void run_stages(int m, typename Storage::Matrix& a, typename Storage::Vector& d, WorkStorage<Storage>& work,
                double phi, SolverListener* listener, int pass_limit) {
  using S = Stages<Storage>;
  Progress progress(listener);
  S::reduce_to_tridiagonal(m, a, work, progress);

  const double norm = S::tridiagonal_norm(m, work);
  const double tol = kEpsilon * norm;
  S::drop_underflowing_off_diagonal(m, tol, work);
  for (int i = 1; i <= m; ++i) {
    work.w3[i] = work.w1[i];
    d[i] = work.w2[i];
    work.diagonal[i] = work.w2[i];
  }
  if (tol != 0) {
    S::tridiagonal_eigenvalues(m, d, tol, pass_limit, work, progress);
    std::sort(d.begin() + 1, d.begin() + 1 + m, std::greater<double>());
  }
  progress.empty_line();

  if (norm == 0) {
    S::zero_block_eigenvectors(m, d, work, progress);
  } else {
    S::eigenvectors(m, a, d, norm, tol, phi, work, progress);
  }
}

}  // namespace

void solve(int m, BlockMatrix& a, BlockVector& d, BlockMatrix& z, double phi, SolverListener* listener,
           int pass_limit) {
  if (m < 2 || m > kCapacity) {
    throw Failure("sub-block order " + std::to_string(m) + " outside 2.." + std::to_string(kCapacity));
  }
  WorkStorage<FixedStorage> work(m);
  run_stages<FixedStorage>(m, a, d, work, phi, listener, pass_limit);
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= m; ++j) z[i][j] = work.vectors[j][i];
  }
}

void solve(int m, std::vector<double>& a, std::vector<double>& d, std::vector<double>& z, double phi,
           SolverListener* listener, int pass_limit) {
  if (m < 2) throw Failure("sub-block order " + std::to_string(m) + " below 2");
  const auto size = static_cast<std::size_t>(m);
  if (a.size() != size * size) throw Failure("sub-block matrix of the wrong size");
  // Indexed from 1 like the fixed storage, rows apart.
  DynamicStorage::Matrix rows(size + 1, DynamicStorage::Vector(size + 1, 0.0));
  for (std::size_t i = 1; i <= size; ++i) std::copy_n(a.begin() + (i - 1) * size, size, rows[i].begin() + 1);
  DynamicStorage::Vector values(size + 1, 0.0);
  WorkStorage<DynamicStorage> work(m);
  run_stages<DynamicStorage>(m, rows, values, work, phi, listener, pass_limit);
  d.assign(values.begin() + 1, values.end());
  z.resize(size * size);
  for (std::size_t j = 1; j <= size; ++j) std::copy_n(work.vectors[j].begin() + 1, size, z.begin() + (j - 1) * size);
  for (std::size_t i = 1; i <= size; ++i) std::copy_n(rows[i].begin() + 1, size, a.begin() + (i - 1) * size);
}

}  // namespace krv::eigen
