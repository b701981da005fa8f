// eigen_test.cpp -- the symmetric eigen-solver of KRV2
//
// One essential check runs on every matrix of a catalogue: random sub-blocks of every order, and
// sub-blocks of spin systems chosen for what makes inverse iteration hard (exact degeneracy,
// clusters of near-equal eigenvalues, strong coupling), and the reference systems, whose
// eigenvalues must also agree with the tests' own solver. The special blocks and the failures follow.
#include "eigen.h"
#include "solver_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dialogue.h"
#include "memory_console.h"
#include "failure.h"
#include "reference_systems.h"

namespace krv::eigen {
namespace {

// A sub-block (test::Block) is held apart from the solver's input, which the solver destroys.
// Both triangles are filled so that the check can multiply with it.
using test::Block;
using test::ReferenceSystem;

struct Solution {
  BlockVector d{};
  BlockMatrix z{};
  std::string screen;
};

Solution solve_block(const Block& block, int pass_limit = kPassLimit) {
  BlockMatrix a = block.h;
  Solution solution;
  MemoryConsole console;
  diagonalise::SolverScreen screen(console);
  solve(block.size, a, solution.d, solution.z, golden_fraction(), &screen, pass_limit);
  solution.screen = console.screen();
  return solution;
}

double largest_row_sum(const Block& block) {
  double norm = 0;
  for (int i = 1; i <= block.size; ++i) {
    double sum = 0;
    for (int k = 1; k <= block.size; ++k) sum += std::fabs(block.h[i][k]);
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
  const int m = block.size;
  const double norm = largest_row_sum(block);
  ASSERT_GT(norm, 0) << name;
  double residual = 0;
  double orthogonality = 0;
  for (int j = 1; j <= m; ++j) {
    for (int i = 1; i <= m; ++i) {
      double az = 0;
      for (int k = 1; k <= m; ++k) az += block.h[i][k] * s.z[k][j];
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
      block.h[i][k] = value;
      block.h[k][i] = value;
    }
  }
  return block;
}

/// Spins at `shift_hz`, every pair coupled by `coupling_hz` plus a small spread.
ReferenceSystem all_coupled(const std::string& name, const std::vector<double>& shift_hz, double coupling_hz,
                            double spread_hz) {
  ReferenceSystem system{name, 100, shift_hz, {}};
  const int n = system.spins();
  for (int s = 1; s < n; ++s) {
    for (int t = s + 1; t <= n; ++t) system.couplings.push_back({s, t, coupling_hz + spread_hz * (s + 2 * t - 3)});
  }
  return system;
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
  // Sub-blocks of seven spins chosen for what makes inverse iteration hard. The last four have
  // clusters of three and more equal eigenvalues, in which the vectors from the regular start
  // vectors fall into the span of the earlier ones and must be replaced.
  const ReferenceSystem systems[] = {
      all_coupled("weak coupling", spread, 7, 0.1),
      all_coupled("near-equivalent spins (clusters)", near_equivalent, 7, 0),
      all_coupled("strong coupling", strong, 12, 0.5),
      all_coupled("equal shifts, equal couplings (degenerate)", equal, 7, 0),
      {"equal shifts, no coupling (exact degeneracy)", 100, equal, {}},
      {"distinct shifts with equal sums, no coupling", 100, equal_sums, {}},
      {"two groups of equivalent spins, one coupling", 100, {100, 100, 100, 200, 200, 200, 200}, {{1, 2, 5}}},
  };
  for (const ReferenceSystem& system : systems) {
    for (int b = 2; b <= 7; ++b) {  // orders 7, 21, 35, 35, 21, 7
      const Block block = test::hamiltonian_block(system, b);
      expect_eigen_system(block, solve_block(block), system.name + ", order " + std::to_string(block.size));
    }
  }
}

TEST(eigen_solver, reference_systems_agree_with_the_reference_solver) {
  for (const ReferenceSystem& system : test::reference_systems()) {
    for (int b = 2; b <= system.spins(); ++b) {
      const std::string name = system.name + ", sub-block " + std::to_string(b);
      const Block block = test::hamiltonian_block(system, b);
      const Solution s = solve_block(block);
      expect_eigen_system(block, s, name);
      const test::Eigensystem reference = test::jacobi(block);
      const double norm = largest_row_sum(block);
      for (int j = 1; j <= block.size; ++j) {
        EXPECT_NEAR(s.d[j], reference.values[j], kResidualLimit * norm) << name << ", eigenvalue " << j;
      }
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
    for (int i = 1; i <= 3; ++i) block.h[i][i] = diagonal[i - 1];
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
  block.h[1][1] = 5;
  block.h[2][2] = -3;
  block.h[3][3] = 1;
  // One reduction step, nothing to reflect; no QR pass moves anything, so the E( lines count
  // the bottom index down from 3 to 2 with the diagonal elements as they stand.
  EXPECT_EQ(solve_block(block).screen,
            "\nTridiagonalizing the matrix.\n\nStep: 1 \n"
            "\nSolving for eigenvalues.\n\nE( 3 ) =  1 \nE( 2 ) = -3 \n"
            "\nProcessing eigenvector 1 \nProcessing eigenvector 2 \nProcessing eigenvector 3 \n");
}

TEST(eigen_solver, tiny_couplings_leave_a_block_that_is_diagonal_to_the_working_precision) {
  // Shifts 1, 1.1 and 3.4 ppm at 100 MHz; every coupling of 1e-160 Hz or less. The squares of
  // such elements underflow, and a reduction step that divided by their sum overflowed.
  for (double j : {1e-155, 1e-160, 1e-170, 1e-300}) {
    const ReferenceSystem system{"ABX, tiny couplings", 100, {100, 110, 340}, {{1, 2, j}, {1, 3, j}, {2, 3, j}}};
    for (int b : {2, 3}) {
      const Block block = test::hamiltonian_block(system, b);
      ASSERT_EQ(block.size, 3);
      Solution s;
      ASSERT_NO_THROW(s = solve_block(block)) << "J = " << j << ", sub-block " << b;
      std::vector<double> diagonal{block.h[1][1], block.h[2][2], block.h[3][3]};
      std::sort(diagonal.begin(), diagonal.end(), std::greater<double>());
      for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(s.d[i], diagonal[static_cast<std::size_t>(i - 1)], 1e-12) << "J = " << j;
        double largest = 0;
        for (int k = 1; k <= 3; ++k) largest = std::max(largest, std::fabs(s.z[k][i]));
        EXPECT_NEAR(largest, 1, 1e-12) << "J = " << j << ": eigenvector " << i << " is a basis function";
      }
    }
  }
}

TEST(eigen_solver, two_by_two_block_needs_no_reduction_and_one_pass) {
  const Block block = test::hamiltonian_block(test::ab(), 2);
  ASSERT_EQ(block.size, 2);
  const Solution s = solve_block(block);
  expect_eigen_system(block, s, "AB");
  // The AB pair: mean of the two diagonal elements +- half of sqrt(shift difference^2 + J^2).
  const double mean = -1.75;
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
  // Three equivalent spins at 200 Hz coupled by 7 Hz, Fz = 1/2: 100 Hz + 3/4 J for total spin
  // 3/2, and the pair 100 Hz - 3/4 J for the two states of total spin 1/2.
  const Block block = test::hamiltonian_block(ReferenceSystem{"A3", 100, {200, 200, 200}, {{1, 2, 7}, {1, 3, 7}, {2, 3, 7}}}, 2);
  ASSERT_EQ(block.size, 3);
  const Solution s = solve_block(block);
  expect_eigen_system(block, s, "three equivalent spins");
  EXPECT_NEAR(s.d[1], 105.25, 1e-9);
  EXPECT_NEAR(s.d[2], 94.75, 1e-9);
  EXPECT_NEAR(s.d[3], 94.75, 1e-9);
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
    for (int k = 1; k <= 3; ++k) overflowing.h[i][k] = 1e200;
  }
  Block huge_pair{2};
  huge_pair.h[1][1] = 1.5e308;
  huge_pair.h[1][2] = huge_pair.h[2][1] = 1e308;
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
