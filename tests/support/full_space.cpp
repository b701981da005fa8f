// full_space.cpp -- the tests' dense calculation of a spin system in the whole product space
#include "full_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
}

namespace krv::test {

std::vector<FullSpaceLine> full_space_lines(std::span<const double> shift_hz, std::span<const double> coupling_hz) {
  const int n = static_cast<int>(shift_hz.size());
  const int size = 1 << n;
  const auto count = static_cast<std::size_t>(size);
  const auto coupling = [&](int s, int t) { return coupling_hz[static_cast<std::size_t>(s * n + t)]; };
  // Bit (n-1-s) of a function is set when spin s is beta.
  const auto z = [n](int f, int s) { return (f >> (n - 1 - s)) & 1 ? -0.5 : 0.5; };

  // Inside one Fz the energies spread by less than the shifts and a half of the couplings.
  double spread = 1;
  for (int s = 0; s < n; ++s) {
    spread += std::fabs(shift_hz[static_cast<std::size_t>(s)]);
    for (int t = s + 1; t < n; ++t) spread += std::fabs(coupling(s, t));
  }
  const double apart = 2 * spread;

  std::vector<double> h(count * count, 0.0);
  for (int f = 0; f < size; ++f) {
    double diagonal = 0;
    for (int s = 0; s < n; ++s) diagonal += (shift_hz[static_cast<std::size_t>(s)] + apart) * z(f, s);
    for (int s = 0; s < n; ++s) {
      for (int t = s + 1; t < n; ++t) {
        diagonal += coupling(s, t) * z(f, s) * z(f, t);
        if (z(f, s) != z(f, t)) {
          const int g = f ^ (1 << (n - 1 - s)) ^ (1 << (n - 1 - t));
          h[static_cast<std::size_t>(f) * count + static_cast<std::size_t>(g)] = coupling(s, t) / 2;
        }
      }
    }
    h[static_cast<std::size_t>(f) * count + static_cast<std::size_t>(f)] = diagonal;
  }

  std::vector<double> energy(count);
  int info = 0;
  int lwork = -1;
  int liwork = -1;
  double work_size = 0;
  int iwork_size = 0;
  dsyevd_("V", "U", &size, h.data(), &size, energy.data(), &work_size, &lwork, &iwork_size, &liwork, &info);
  lwork = static_cast<int>(work_size);
  liwork = iwork_size;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevd_("V", "U", &size, h.data(), &size, energy.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  EXPECT_EQ(info, 0) << "dsyevd";
  const std::vector<double>& vectors = h;  // eigenvector j in h[j * size ..]

  // The beta count of each eigenstate: that of its largest component; it must hold all of it.
  std::vector<int> beta(count);
  int mixed = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const double* v = vectors.data() + j * count;
    const auto largest = std::max_element(v, v + count, [](double a, double b) { return std::fabs(a) < std::fabs(b); }) - v;
    beta[j] = std::popcount(static_cast<unsigned>(largest));
    double outside = 0;
    for (std::size_t f = 0; f < count; ++f) {
      if (std::popcount(static_cast<unsigned>(f)) != beta[j]) outside += v[f] * v[f];
    }
    if (outside >= 1e-20) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "eigenstates that mix Fz";

  // F- applied to every eigenvector, then <u|F-|l> for all pairs as one product.
  std::vector<double> lowered(count * count, 0.0);
  for (std::size_t j = 0; j < count; ++j) {
    const double* v = vectors.data() + j * count;
    double* w = lowered.data() + j * count;
    for (int f = 0; f < size; ++f) {
      for (int s = 0; s < n; ++s) {
        const int bit = 1 << (n - 1 - s);
        if (!(f & bit)) w[f | bit] += v[f];
      }
    }
  }
  std::vector<double> moment(count * count);  // moment[l * size + u] = <u|F-|l>
  const double one = 1;
  const double zero = 0;
  dgemm_("T", "N", &size, &size, &size, &one, vectors.data(), &size, lowered.data(), &size, &zero, moment.data(), &size);

  // Fz(l) - Fz(u) = 1: the added term moves every line by `apart`.
  const double scale = std::ldexp(1.0, 3 - n);
  std::vector<FullSpaceLine> lines;
  for (std::size_t l = 0; l < count; ++l) {
    for (std::size_t u = 0; u < count; ++u) {
      if (beta[u] != beta[l] + 1) continue;
      const double m = moment[l * count + u];
      lines.push_back({energy[l] - energy[u] - apart, m * m / 4 * scale});
    }
  }
  return lines;
}

}  // namespace krv::test
