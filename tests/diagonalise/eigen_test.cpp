// eigen_test.cpp -- the symmetric eigen-solver of KRV2
//
// One essential check runs on every matrix of a catalogue: random sub-blocks of every order, and
// sub-blocks of spin systems chosen for what makes inverse iteration hard (exact degeneracy,
// clusters of near-equal eigenvalues, strong coupling). The special blocks and the failures follow.
#include "eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "failure.h"

namespace krv::eigen {
namespace {

/// A sub-block held apart from the solver's input, which the solver destroys. Both triangles are
/// filled so that the check can multiply with it.
struct Block {
  int m = 0;
  BlockMatrix a{};
};

struct Solution {
  BlockVector d{};
  BlockMatrix z{};
  std::string screen;
};

Solution solve_block(const Block& block, int pass_limit = kPassLimit) {
  BlockMatrix a = block.a;
  Solution solution;
  MemoryConsole console;
  solve(block.m, a, solution.d, solution.z, golden_fraction(), console, pass_limit);
  solution.screen = console.screen();
  return solution;
}

double largest_row_sum(const Block& block) {
  double norm = 0;
  for (int i = 1; i <= block.m; ++i) {
    double sum = 0;
    for (int k = 1; k <= block.m; ++k) sum += std::fabs(block.a[i][k]);
    norm = std::max(norm, sum);
  }
  return norm;
}

// The limits are in units of the solver's precision constant (1e-10), not of the machine's. An
// off-diagonal element below 1e-10 of T's norm counts as zero and a zero pivot of inverse
// iteration becomes 1e-10 of it, so residuals reach that order (measured: up to 1.3e-10 of A's
// row sum, T's norm being a little larger). Vectors of eigenvalues in different clusters are not
// orthogonalised against each other; their overlap is about residual / gap, and the gap can be as
// small as the cluster separation, a tenth of the norm over m: hence m x 1e-9 (measured: up to
// 2.5e-9 at m = 25 for random blocks, 1.2e-8 at m = 35 for two groups of equivalent spins).
constexpr double kResidualLimit = 2e-10;
constexpr double kOrthogonalityPerOrder = 1e-9;

/// The essential check: max |A z - d z| relative to the largest absolute row sum of A, for every
/// pair; max |Z'Z - I|; eigenvalues non-increasing. Free of scale, so one limit serves all blocks.
void expect_eigen_system(const Block& block, const Solution& s, const std::string& name) {
  const int m = block.m;
  const double norm = largest_row_sum(block);
  ASSERT_GT(norm, 0) << name;
  double residual = 0;
  double orthogonality = 0;
  for (int j = 1; j <= m; ++j) {
    for (int i = 1; i <= m; ++i) {
      double az = 0;
      for (int k = 1; k <= m; ++k) az += block.a[i][k] * s.z[k][j];
      residual = std::max(residual, std::fabs(az - s.d[j] * s.z[i][j]));
    }
    for (int q = 1; q <= m; ++q) {
      double dot = 0;
      for (int t = 1; t <= m; ++t) dot += s.z[t][q] * s.z[t][j];
      orthogonality = std::max(orthogonality, std::fabs(dot - (q == j ? 1.0 : 0.0)));
    }
  }
  EXPECT_LE(residual / norm, kResidualLimit) << name;
  EXPECT_LE(orthogonality, kOrthogonalityPerOrder * m) << name;
  for (int j = 1; j < m; ++j) EXPECT_GE(s.d[j], s.d[j + 1]) << name << ", eigenvalues " << j << " and " << j + 1;
}

/// Symmetric, elements of up to 300 Hz, about one in four of them zero.
Block random_block(int m, unsigned seed, double scale = 1) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> element(-300, 300);
  std::bernoulli_distribution zero(0.25);
  Block block{m};
  for (int i = 1; i <= m; ++i) {
    for (int k = i; k <= m; ++k) {
      const double value = zero(generator) ? 0.0 : element(generator) * scale;
      block.a[i][k] = value;
      block.a[k][i] = value;
    }
  }
  return block;
}

/// The sub-block with `betas` beta spins of a spin system (shifts in Hz, couplings in Hz), in
/// the usual form: diagonal = sum of shift x Fz(s) + sum of J x Fz(s) x Fz(t), off-diagonal J/2
/// between functions that differ by one exchanged alpha-beta pair.
Block spin_block(const std::vector<double>& shift_hz, const std::vector<std::vector<double>>& j_hz, int betas) {
  const int spins = static_cast<int>(shift_hz.size());
  std::vector<unsigned> functions;  // bit s set = spin s is beta
  for (unsigned f = 0; f < (1u << spins); ++f) {
    if (std::popcount(f) == betas) functions.push_back(f);
  }
  Block block{static_cast<int>(functions.size())};
  auto fz = [](unsigned f, int s) { return (f >> s & 1u) ? -0.5 : 0.5; };
  for (int i = 1; i <= block.m; ++i) {
    const unsigned fi = functions[i - 1];
    for (int s = 0; s < spins; ++s) {
      block.a[i][i] += shift_hz[s] * fz(fi, s);
      for (int t = s + 1; t < spins; ++t) block.a[i][i] += j_hz[s][t] * fz(fi, s) * fz(fi, t);
    }
    for (int k = i + 1; k <= block.m; ++k) {
      const unsigned differ = fi ^ functions[k - 1];
      if (std::popcount(differ) != 2) continue;
      const int p = std::countr_zero(differ);
      const int q = std::countr_zero(differ & (differ - 1));
      block.a[i][k] = block.a[k][i] = j_hz[p][q] * 0.5;
    }
  }
  return block;
}

/// Couplings of `spins` spins: every pair coupled by `coupling_hz` plus a small spread.
std::vector<std::vector<double>> couplings(int spins, double coupling_hz, double spread_hz) {
  std::vector<std::vector<double>> j(spins, std::vector<double>(spins, 0));
  for (int s = 0; s < spins; ++s) {
    for (int t = s + 1; t < spins; ++t) j[s][t] = j[t][s] = coupling_hz + spread_hz * (s + 2 * t);
  }
  return j;
}

TEST(eigen_solver, random_blocks_of_every_order) {
  for (int m = 2; m <= kCapacity; ++m) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const Block block = random_block(m, 100 * m + seed);
      expect_eigen_system(block, solve_block(block), "order " + std::to_string(m) + ", seed " + std::to_string(seed));
    }
  }
}

TEST(eigen_solver, spin_system_sub_blocks) {
  const std::vector<double> spread{-310.5, -120.25, 14, 96.75, 188, 240.5, 402};
  const std::vector<double> near_equivalent{150, 150.000001, 150.000002, 220, 220.0000005, 90, 90};
  const std::vector<double> strong{100, 101, 102, 103, 104, 105, 106};
  const std::vector<double> equal(7, 200);
  const std::vector<double> equal_sums{100, 110, 120, 130, 140, 150, 170};  // 100 + 140 = 110 + 130 ...
  const std::vector<double> two_groups{100, 100, 100, 200, 200, 200, 200};
  auto one_coupling = couplings(7, 0, 0);
  one_coupling[0][1] = one_coupling[1][0] = 5;
  struct Case {
    std::string name;
    std::vector<double> shift_hz;
    std::vector<std::vector<double>> j_hz;
  };
  // The last four have clusters of three and more equal eigenvalues, in which the vectors from
  // the regular start vectors fall into the span of the earlier ones and must be replaced.
  const Case cases[] = {
      {"weak coupling", spread, couplings(7, 7, 0.1)},
      {"near-equivalent spins (clusters)", near_equivalent, couplings(7, 7, 0)},
      {"strong coupling", strong, couplings(7, 12, 0.5)},
      {"equal shifts, equal couplings (degenerate)", equal, couplings(7, 7, 0)},
      {"equal shifts, no coupling (exact degeneracy)", equal, couplings(7, 0, 0)},
      {"distinct shifts with equal sums, no coupling", equal_sums, couplings(7, 0, 0)},
      {"two groups of equivalent spins, one coupling", two_groups, one_coupling},
  };
  for (const Case& c : cases) {
    for (int betas = 1; betas <= 6; ++betas) {  // orders 7, 21, 35, 35, 21, 7
      const Block block = spin_block(c.shift_hz, c.j_hz, betas);
      expect_eigen_system(block, solve_block(block), c.name + ", order " + std::to_string(block.m));
    }
  }
}

TEST(eigen_solver, scale_of_the_elements_does_not_matter) {
  const struct {
    double scale;
    const char* name;
  } cases[] = {{1e-9, "nanohertz"}, {1e6, "megahertz"}};
  for (const auto& c : cases) {
    const Block block = random_block(21, 7, c.scale);
    expect_eigen_system(block, solve_block(block), c.name);
  }
}

TEST(eigen_solver, diagonal_block_keeps_its_elements_sorted_with_unit_vectors) {
  const double orders[][3] = {{5, -3, 1}, {5, 1, -3}, {-3, 5, 1}, {-3, 1, 5}, {1, 5, -3}, {1, -3, 5}};
  for (const auto& diagonal : orders) {
    Block block{3};
    for (int i = 1; i <= 3; ++i) block.a[i][i] = diagonal[i - 1];
    const Solution s = solve_block(block);
    const std::string name = "diagonal " + std::to_string(diagonal[0]) + " " + std::to_string(diagonal[1]) + " " +
                             std::to_string(diagonal[2]);
    EXPECT_EQ(s.d[1], 5) << name;
    EXPECT_EQ(s.d[2], 1) << name;
    EXPECT_EQ(s.d[3], -3) << name;
    for (int j = 1; j <= 3; ++j) {
      for (int i = 1; i <= 3; ++i) {
        const double expected = diagonal[i - 1] == s.d[j] ? 1.0 : 0.0;  // up to sign
        EXPECT_NEAR(std::fabs(s.z[i][j]), expected, 1e-12) << name << ", component " << i << " of vector " << j;
      }
    }
  }
}

TEST(eigen_solver, progress_lines_of_a_diagonal_block) {
  Block block{3};
  block.a[1][1] = 5;
  block.a[2][2] = -3;
  block.a[3][3] = 1;
  // One reduction step, nothing to reflect; no QR pass moves anything, so the E( lines count
  // the bottom index down from 3 to 2 with the diagonal elements as they stand.
  EXPECT_EQ(solve_block(block).screen,
            "\nTridiagonalizing the matrix.\n\nStep: 1 \n"
            "\nSolving for eigenvalues.\n\nE( 3 ) =  1 \nE( 2 ) = -3 \n"
            "\nProcessing eigenvector 1 \nProcessing eigenvector 2 \nProcessing eigenvector 3 \n");
}

TEST(eigen_solver, two_by_two_block_needs_no_reduction_and_one_pass) {
  // The strongly coupled pair of two spins at 100 MHz, shifts 1 and 2 ppm, J = 7 Hz.
  Block block{2};
  block.a[1][1] = -51.75;
  block.a[2][2] = 48.25;
  block.a[1][2] = block.a[2][1] = 3.5;
  const Solution s = solve_block(block);
  expect_eigen_system(block, s, "AB pair");
  const double mean = (-51.75 + 48.25) / 2;
  const double half_split = std::sqrt(50.0 * 50.0 + 3.5 * 3.5);
  EXPECT_NEAR(s.d[1], mean + half_split, 1e-10);
  EXPECT_NEAR(s.d[2], mean - half_split, 1e-10);
  EXPECT_EQ(s.screen.find("Tridiagonalizing"), std::string::npos);
  EXPECT_EQ(s.screen.find("Step:"), std::string::npos);
  // One E( line before the pass, one after it, when the pair has split.
  std::size_t lines = 0;
  for (std::size_t at = s.screen.find("E( 2 ) = "); at != std::string::npos; at = s.screen.find("E( 2 ) = ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 2u) << s.screen;
}

TEST(eigen_solver, degenerate_pair_gets_orthonormal_vectors) {
  // Three equivalent spins, Fz = 1/2: eigenvalues 100 + 7 and the pair 100 - 3.5.
  Block block{3};
  for (int i = 1; i <= 3; ++i) {
    block.a[i][i] = 100;
    for (int k = i + 1; k <= 3; ++k) block.a[i][k] = block.a[k][i] = 3.5;
  }
  const Solution s = solve_block(block);
  expect_eigen_system(block, s, "three equivalent spins");
  EXPECT_NEAR(s.d[1], 107, 1e-9);
  EXPECT_NEAR(s.d[2], 96.5, 1e-9);
  EXPECT_NEAR(s.d[3], 96.5, 1e-9);
}

TEST(eigen_solver, all_zero_block_gives_zeros_and_unit_vectors) {
  // Two spins with equal zero shifts and no coupling give such a block.
  for (int m : {2, 3, kCapacity}) {
    const Solution s = solve_block(Block{m});
    for (int j = 1; j <= m; ++j) {
      EXPECT_EQ(s.d[j], 0) << "order " << m;
      for (int i = 1; i <= m; ++i) EXPECT_EQ(s.z[i][j], i == j ? 1.0 : 0.0) << "order " << m;
    }
    // The reduction as usual, no eigenvalue passes, then the vectors.
    std::string screen = m >= 3 ? "\nTridiagonalizing the matrix.\n\n" : "";
    for (int i = 1; i <= m - 2; ++i) screen += "Step: " + std::to_string(i) + " \n";
    screen += "\n";
    for (int j = 1; j <= m; ++j) screen += "Processing eigenvector " + std::to_string(j) + " \n";
    EXPECT_EQ(s.screen, screen) << "order " << m;
  }
}

TEST(eigen_solver, refuses_what_it_cannot_do) {
  Block overflowing{3};
  for (int i = 1; i <= 3; ++i) {
    for (int k = 1; k <= 3; ++k) overflowing.a[i][k] = 1e200;
  }
  Block huge_pair{2};
  huge_pair.a[1][1] = 1.5e308;
  huge_pair.a[1][2] = huge_pair.a[2][1] = 1e308;
  struct Case {
    std::string name;
    Block block;
    int pass_limit;
    std::string reason;  // a part of the Failure's reason
  };
  const Case cases[] = {
      {"order 1", Block{1}, kPassLimit, "sub-block order 1 outside 2..35"},
      {"order 36", Block{kCapacity + 1}, kPassLimit, "sub-block order 36 outside 2..35"},
      {"overflow in the reduction", overflowing, kPassLimit, "reduction to tridiagonal form"},
      {"overflow of the matrix norm", huge_pair, kPassLimit, "matrix norm"},
      {"pass limit reached", random_block(10, 5), 1, "no convergence of eigenvalue 10 after 1 passes"},
  };
  for (const Case& c : cases) {
    try {
      solve_block(c.block, c.pass_limit);
      ADD_FAILURE() << c.name << ": no Failure";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << c.name << ": " << failure.what();
    }
  }
}

}  // namespace
}  // namespace krv::eigen
