// large_blocks.cpp -- LAPACK for the eigenstates of large sub-blocks, BLAS for their moments
#include "large_blocks.h"

#include <algorithm>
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

/// LAPACK gives the eigenvalues rising, each vector a column (contiguous, as ours are): both are
/// turned round into the suite's order, highest energy first.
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
  }
  highest_first(size, energy, vectors);
}

std::vector<double> pair_moments(const SubBlockStates& lower, const SubBlockStates& upper, const LoweringMap& map) {
  const int nl = lower.size();
  const int nu = upper.size();
  if (std::max(nl, nu) <= eigen::kCapacity) {
    // The sums KRV3 forms, term by term: the suite's digits.
    return transition_moments({lower.vectors.data(), static_cast<std::size_t>(nl), nl},
                              {upper.vectors.data(), static_cast<std::size_t>(nu), nu}, map);
  }
  // The lowering operator applied to every upper vector at once: G(j, a) = the sum of component b
  // of upper vector j over the upper functions b joined to lower function a. Then each moment
  // is a dot product of a lower vector with a row of G: one matrix product.
  const auto l = static_cast<std::size_t>(nl);
  const auto u = static_cast<std::size_t>(nu);
  std::vector<double> g(u * l, 0.0);
  for (std::size_t j = 0; j < u; ++j) {
    const double* vector = upper.vectors.data() + j * u;
    double* row = g.data() + j * l;
    for (std::size_t a = 0; a < l; ++a) {
      double s = 0;
      for (int c = map.start[a]; c < map.start[a + 1]; ++c) s += vector[map.upper[static_cast<std::size_t>(c)]];
      row[a] = s;
    }
  }
  // Column-major, as BLAS sees it: the lower vectors are the columns of L (l x nl), G's rows are
  // the columns of G' (l x nu); moment' (nu x nl) = G'' L, i.e. moment[i * nu + j].
  std::vector<double> moments(l * u, 0.0);
  const double one = 1;
  const double zero = 0;
  dgemm_("T", "N", &nu, &nl, &nl, &one, g.data(), &nl, lower.vectors.data(), &nl, &zero, moments.data(), &nu);
  return moments;
}

}  // namespace krv::calculation
