// full_space_test.cpp -- the engine beyond seven spins against a dense calculation in the whole
// space of 2^n product functions, written here and independent of the engine's sub-blocks
//
// The test builds the full Hamiltonian (shift x Fz per spin, J x Fz x Fz and J/2 flip-flop per
// pair), diagonalises it whole with LAPACK, finds each eigenstate's Fz from its largest
// component, and forms every Fx transition between states whose Fz differ by one. The parameters
// are chosen without symmetry, so that no level of one Fz is degenerate with one of another.
#include "calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
}

namespace krv::calculation {
namespace {

/// n spins 4 to 9 Hz apart on average with a little disorder, every pair coupled by 3 to 14 Hz:
/// couplings as large as the shift differences, so no line is first order.
SpinSystem strongly_coupled(int n) {
  SpinSystem system(n, 100);
  for (int s = 0; s < n; ++s) system.shift_ppm[static_cast<std::size_t>(s)] = 1 + (6.3 * s + 0.41 * s * s) / 100;
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) system.set_coupling(s, t, 14.0 - 1.3 * (t - s) + 0.37 * ((s * t) % 5) + 0.05 * s);
  }
  return system;
}

struct ReferenceLine {
  double frequency = 0;
  double intensity = 0;
};

/// Every transition of the full space: E(l) - E(u) for l with one beta spin fewer than u, and
/// |<u| sum of lowering operators |l>|^2 / 4 x 2^(3-n).
std::vector<ReferenceLine> full_space_lines(const SpinSystem& system) {
  const int n = system.spin_count();
  const int size = 1 << n;
  const auto count = static_cast<std::size_t>(size);
  // Bit (n-1-s) of a function is set when spin s is beta.
  auto z = [n](int f, int s) { return (f >> (n - 1 - s)) & 1 ? -0.5 : 0.5; };
  std::vector<double> h(count * count, 0.0);
  for (int f = 0; f < size; ++f) {
    double diagonal = 0;
    for (int s = 0; s < n; ++s) diagonal += system.shift_hz(s) * z(f, s);
    for (int s = 0; s < n; ++s) {
      for (int t = s + 1; t < n; ++t) {
        diagonal += system.coupling(s, t) * z(f, s) * z(f, t);
        if (z(f, s) != z(f, t)) {
          const int g = f ^ (1 << (n - 1 - s)) ^ (1 << (n - 1 - t));
          h[static_cast<std::size_t>(f) * count + static_cast<std::size_t>(g)] = system.coupling(s, t) / 2;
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
  EXPECT_EQ(info, 0);
  const std::vector<double>& vectors = h;  // eigenvector j in h[j * size ..]

  // The beta count of each eigenstate: that of its largest component; it must hold all of it.
  std::vector<int> beta(count);
  for (std::size_t j = 0; j < count; ++j) {
    const double* v = vectors.data() + j * count;
    const auto largest = std::max_element(v, v + count, [](double a, double b) { return std::fabs(a) < std::fabs(b); }) - v;
    beta[j] = std::popcount(static_cast<unsigned>(largest));
    double outside = 0;
    for (std::size_t f = 0; f < count; ++f) {
      if (std::popcount(static_cast<unsigned>(f)) != beta[j]) outside += v[f] * v[f];
    }
    EXPECT_LT(outside, 1e-20) << "eigenstate " << j << " mixes Fz";
  }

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

  const double scale = std::ldexp(1.0, 3 - n);
  std::vector<ReferenceLine> lines;
  for (std::size_t l = 0; l < count; ++l) {
    for (std::size_t u = 0; u < count; ++u) {
      if (beta[u] != beta[l] + 1) continue;
      const double m = moment[l * count + u];
      lines.push_back({energy[l] - energy[u], m * m / 4 * scale});
    }
  }
  return lines;
}

/// Every line of `from` with an intensity above `floor` has a line in `to` (sorted by
/// frequency) within 1e-6 Hz whose intensity differs by at most 1e-8 of the strongest line.
template <typename From, typename To>
void expect_each_line_matched(const From& from, const To& to, double floor, double tolerance, const char* what) {
  int unmatched = 0;
  for (const auto& line : from) {
    if (line.intensity <= floor) continue;
    auto it = std::lower_bound(to.begin(), to.end(), line.frequency - 1e-6,
                               [](const auto& other, double f) { return other.frequency < f; });
    bool found = false;
    for (; it != to.end() && it->frequency <= line.frequency + 1e-6 && !found; ++it) {
      found = std::fabs(it->intensity - line.intensity) <= tolerance;
    }
    if (!found && ++unmatched <= 5) {
      ADD_FAILURE() << what << ": no line at " << line.frequency << " Hz of intensity " << line.intensity;
    }
  }
  EXPECT_EQ(unmatched, 0) << what;
}

TEST(beyond_seven_spins, every_line_as_the_full_space_gives_it) {
  // 4 and 7 spins: the in-process route's own solver on every sub-block the suite's files hold.
  for (int n : {4, 7, 8, 10, 12}) {
    SCOPED_TRACE(std::to_string(n) + " spins");
    const SpinSystem system = strongly_coupled(n);
    const Calculation engine = calculate(system);
    ASSERT_EQ(engine.groups.size(), 1u);

    std::vector<ReferenceLine> reference = full_space_lines(system);
    std::vector<ReferenceLine> lines;
    for (const Line& line : engine.lines) lines.push_back({line.frequency_hz, line.intensity});
    ASSERT_EQ(lines.size(), reference.size());
    auto by_frequency = [](const ReferenceLine& a, const ReferenceLine& b) { return a.frequency < b.frequency; };
    std::sort(reference.begin(), reference.end(), by_frequency);
    std::sort(lines.begin(), lines.end(), by_frequency);

    double strongest = 0;
    double total = 0;
    for (const ReferenceLine& line : reference) strongest = std::max(strongest, line.intensity);
    for (const ReferenceLine& line : lines) total += line.intensity;
    EXPECT_NEAR(total, n, 1e-9 * n);
    const double tolerance = 1e-8 * strongest;
    expect_each_line_matched(reference, lines, tolerance, tolerance, "engine");
    expect_each_line_matched(lines, reference, tolerance, tolerance, "full space");
  }
}

/// Lines of one frequency (to 1e-7 Hz) added, those below `floor` left out, by frequency.
std::vector<ReferenceLine> merged(const std::vector<Line>& lines, double floor) {
  std::vector<ReferenceLine> sorted;
  for (const Line& line : lines) sorted.push_back({line.frequency_hz, line.intensity});
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.frequency < b.frequency; });
  std::vector<ReferenceLine> out;
  for (const ReferenceLine& line : sorted) {
    if (!out.empty() && line.frequency - out.back().frequency < 1e-7) {
      out.back().intensity += line.intensity;
    } else {
      out.push_back(line);
    }
  }
  std::erase_if(out, [floor](const ReferenceLine& line) { return line.intensity <= floor; });
  return out;
}

TEST(in_process_route, degenerate_levels_as_the_suite_solver_gives_them) {
  // Equivalent spins give equal levels within a sub-block and sub-blocks whose tridiagonal form
  // falls apart: the in-process solver's clusters and split pieces, against the suite's solver.
  struct Case {
    const char* name;
    std::vector<double> shift_ppm;
    std::vector<std::array<double, 3>> couplings;  // s, t, Hz
  };
  const Case cases[] = {
      {"A3X", {1.0, 1.0, 1.0, 1.3}, {{0, 3, 7}, {1, 3, 7}, {2, 3, 7}, {0, 1, 12}, {0, 2, 12}, {1, 2, 12}}},
      {"AA'BB'", {1.0, 1.0, 1.1, 1.1}, {{0, 1, 2}, {2, 3, 3}, {0, 2, 8}, {1, 3, 8}, {0, 3, 1.5}, {1, 2, 1.5}}},
      {"A6", {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 5, 5}, {0, 5, 5},
                                             {0, 2, 5}, {0, 3, 5}, {0, 4, 5}, {1, 3, 5}, {1, 4, 5}, {1, 5, 5},
                                             {2, 4, 5}, {2, 5, 5}, {3, 5, 5}}},
      {"A3B3X", {1.0, 1.0, 1.0, 1.05, 1.05, 1.05, 1.4},
       {{0, 3, 7}, {1, 4, 7}, {2, 5, 7}, {0, 6, 4}, {1, 6, 4}, {2, 6, 4}, {3, 6, 2}, {4, 6, 2}, {5, 6, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpinSystem system(static_cast<int>(c.shift_ppm.size()), 100);
    system.shift_ppm = c.shift_ppm;
    for (const auto& [s, t, hz] : c.couplings) system.set_coupling(static_cast<int>(s), static_cast<int>(t), hz);
    const Calculation quick = calculate(system);
    ASSERT_EQ(quick.groups.size(), 1u);
    const std::vector<Line> suite = lines_of(solve_system(system));
    ASSERT_EQ(quick.lines.size(), suite.size());
    double strongest = 0;
    for (const Line& line : suite) strongest = std::max(strongest, line.intensity);
    const double tolerance = 1e-8 * strongest;
    const std::vector<ReferenceLine> expected = merged(suite, tolerance);
    const std::vector<ReferenceLine> found = merged(quick.lines, tolerance);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_NEAR(found[k].frequency, expected[k].frequency, 1e-6) << "line " << k;
      EXPECT_NEAR(found[k].intensity, expected[k].intensity, tolerance) << "line " << k;
    }
  }
}

}  // namespace
}  // namespace krv::calculation
