// eigen_bench.cpp -- the eigen-solver of KRV2 against LAPACK's dsyev on the same sub-blocks
//
// Orders 7, 21 and 35 (the sub-blocks of seven spins), two kinds of matrix: spin-Hamiltonian-like
// (diagonal of a few hundred hertz, sparse couplings of a few hertz) and dense random symmetric.
// Both sides compute all eigenvalues and eigenvectors of a fresh copy of the matrix on every
// iteration; the solver runs without a progress listener. Before timing, the two
// eigenvalue sets are compared, so that a broken solver cannot look fast.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "eigen.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info, std::size_t jobz_length, std::size_t uplo_length);

namespace {

using krv::eigen::BlockMatrix;
using krv::eigen::BlockVector;

enum Kind { kSpinLike = 0, kRandom = 1 };

/// A symmetric matrix of order n, the same for both solvers (fixed seed per order and kind).
BlockMatrix make_matrix(int n, Kind kind) {
  std::mt19937 generator(1000 * n + kind);
  std::uniform_real_distribution<double> shift(-500, 500);
  std::uniform_real_distribution<double> coupling(-10, 10);
  std::uniform_real_distribution<double> element(-300, 300);
  std::bernoulli_distribution coupled(0.2);
  BlockMatrix a{};
  for (int i = 1; i <= n; ++i) {
    for (int k = i; k <= n; ++k) {
      double value;
      if (kind == kRandom) {
        value = element(generator);
      } else {
        value = i == k ? shift(generator) : (coupled(generator) ? coupling(generator) : 0.0);
      }
      a[i][k] = a[k][i] = value;
    }
  }
  return a;
}

/// Column-major copy for LAPACK.
std::vector<double> column_major(const BlockMatrix& a, int n) {
  std::vector<double> out(static_cast<std::size_t>(n) * n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) out[static_cast<std::size_t>(j - 1) * n + (i - 1)] = a[i][j];
  }
  return out;
}

struct Dsyev {
  explicit Dsyev(int order) : n(order), w(order) {
    // Workspace query, outside the timed loop.
    int lwork = -1;
    int info = 0;
    double optimal = 0;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    dsyev_("V", "U", &n, a.data(), &n, w.data(), &optimal, &lwork, &info, 1, 1);
    work.resize(static_cast<std::size_t>(optimal));
  }
  int run(std::vector<double>& a) {
    int info = 0;
    const int lwork = static_cast<int>(work.size());
    dsyev_("V", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
    return info;
  }
  int n;
  std::vector<double> w;  // ascending
  std::vector<double> work;
};

/// Aborts the benchmark when the two solvers disagree on the eigenvalues.
void check_agreement(int n, Kind kind) {
  const BlockMatrix original = make_matrix(n, kind);
  BlockMatrix a = original;
  BlockVector d{};
  BlockMatrix z{};
  krv::eigen::solve(n, a, d, z, krv::eigen::golden_fraction());
  Dsyev lapack(n);
  std::vector<double> b = column_major(original, n);
  if (lapack.run(b) != 0) {
    std::fprintf(stderr, "dsyev failed for order %d\n", n);
    std::abort();
  }
  double norm = 0;
  for (int i = 1; i <= n; ++i) {
    double sum = 0;
    for (int k = 1; k <= n; ++k) sum += std::fabs(original[i][k]);
    norm = std::max(norm, sum);
  }
  for (int j = 1; j <= n; ++j) {
    const double difference = std::fabs(d[j] - lapack.w[n - j]);
    if (difference > 1e-9 * norm) {
      std::fprintf(stderr, "order %d kind %d: eigenvalue %d differs by %g\n", n, kind, j, difference);
      std::abort();
    }
  }
}

void solver(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  check_agreement(n, kind);
  const BlockMatrix original = make_matrix(n, kind);
  BlockMatrix a;
  BlockVector d;
  BlockMatrix z;
  const double phi = krv::eigen::golden_fraction();
  for (auto _ : state) {
    // Only the sub-block itself is copied, as for dsyev below.
    for (int i = 1; i <= n; ++i) std::copy(original[i].begin() + 1, original[i].begin() + 1 + n, a[i].begin() + 1);
    krv::eigen::solve(n, a, d, z, phi);  // silent: no listener
    benchmark::DoNotOptimize(d.data());
    benchmark::DoNotOptimize(z.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kind == kRandom ? "random" : "spin-like");
}

void dsyev(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Kind kind = static_cast<Kind>(state.range(1));
  const std::vector<double> original = column_major(make_matrix(n, kind), n);
  std::vector<double> a(original.size());
  Dsyev lapack(n);
  for (auto _ : state) {
    std::copy(original.begin(), original.end(), a.begin());
    if (lapack.run(a) != 0) state.SkipWithError("dsyev failed");
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(lapack.w.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kind == kRandom ? "random" : "spin-like");
}

void orders(benchmark::internal::Benchmark* b) {
  b->ArgNames({"order", "kind"});
  for (int kind : {kSpinLike, kRandom}) {
    for (int n : {7, 21, 35}) b->Args({n, kind});
  }
}

BENCHMARK(solver)->Apply(orders);
BENCHMARK(dsyev)->Apply(orders);

}  // namespace

BENCHMARK_MAIN();
