// reference_systems.cpp -- the named spin systems, their Hamiltonian, Jacobi rotations, spectra
// and data sets
#include "reference_systems.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include <gtest/gtest.h>

#include "data_file.h"
#include "sub_block_file.h"

namespace krv::test {

// Looks the pair up in either order, so each coupling is listed once. The first match wins, and an
// unlisted pair or s == t gives 0, which callers use as "not coupled".
double ReferenceSystem::coupling(int s, int t) const {
  for (const Coupling& c : couplings) {
    if ((c.s == s && c.t == t) || (c.s == t && c.t == s)) return c.hz;
  }
  return 0;
}

// ---- the named systems ------------------------------------------------------------------------

ReferenceSystem one_spin() { return {"one spin", 100, {250}, {}}; }

ReferenceSystem ab() { return {"AB", 100, {100, 200}, {{1, 2, 7}}}; }

ReferenceSystem ab2() {
  // The coupling between the two B spins shifts their levels but no line.
  return {"AB2", 100, {130, 100, 100}, {{1, 2, 8}, {1, 3, 8}, {2, 3, 12}}};
}

ReferenceSystem abx() { return {"ABX", 100, {100, 110, 340}, {{1, 2, 12}, {1, 3, 7}, {2, 3, -3}}}; }

ReferenceSystem a2b2() {
  return {"A2B2", 100, {100, 100, 130, 130}, {{1, 2, 14}, {3, 4, 14}, {1, 3, 7}, {1, 4, 7}, {2, 3, 7}, {2, 4, 7}}};
}

ReferenceSystem seven_strongly_coupled() {
  ReferenceSystem system{"seven strongly coupled spins", 100, {100, 104, 109, 115, 122, 130, 139}, {}};
  for (int s = 1; s < 7; ++s) {
    // The distance t - s runs from 1 to 6, giving 11, 8, 5, 2, -1 and -4 Hz. No step lands on 0,
    // so every pair really is coupled.
    for (int t = s + 1; t <= 7; ++t) system.couplings.push_back({s, t, 14.0 - 3.0 * (t - s)});
  }
  return system;
}

std::vector<ReferenceSystem> reference_systems() {
  return {one_spin(), ab(), ab2(), abx(), a2b2(), seven_strongly_coupled()};
}

ReferenceSystem uncoupled(const std::vector<double>& shift_hz) {
  return {std::to_string(shift_hz.size()) + " uncoupled spins", 100, shift_hz, {}};
}

ReferenceSystem ab_quartet(double nu_a, double nu_b, double j) { return {"AB quartet", 100, {nu_a, nu_b}, {{1, 2, j}}}; }

// ---- basis, Hamiltonian, eigen-solver -------------------------------------------------------------

std::vector<std::vector<unsigned>> sub_block_patterns(int n) {
  std::vector<std::vector<unsigned>> blocks(static_cast<std::size_t>(n) + 1);
  // Counting upwards keeps each sub-block sorted by pattern, and the number of set bits picks the
  // sub-block. For n = 3, entry [1] becomes 1, 2, 4: spin 3 beta first, then spin 2, then spin 1.
  for (unsigned pattern = 0; pattern < (1u << n); ++pattern) blocks[std::popcount(pattern)].push_back(pattern);
  return blocks;
}

double spin_z(unsigned pattern, int n, int s) { return (pattern >> (n - s)) & 1u ? -0.5 : 0.5; }

Block hamiltonian_block(const ReferenceSystem& system, int b) {
  const int n = system.spins();
  // b must lie in 1 .. n+1. The pattern list counts from 0 while the block's rows and columns
  // count from 1, hence the i - 1 and k - 1 below.
  const std::vector<unsigned> functions = sub_block_patterns(n)[b - 1];
  Block block{static_cast<int>(functions.size())};
  for (int i = 1; i <= block.size; ++i) {
    const unsigned fi = functions[i - 1];
    for (int s = 1; s <= n; ++s) {
      // For ab() and b = 2, pattern 1 (spin 2 beta) gets 50 - 100 - 7/4 = -51.75 and pattern 2
      // gets -50 + 100 - 1.75 = 48.25.
      block.h[i][i] += system.shift_hz[s - 1] * spin_z(fi, n, s);
      for (int t = s + 1; t <= n; ++t) block.h[i][i] += system.coupling(s, t) * spin_z(fi, n, s) * spin_z(fi, n, t);
    }
    for (int k = i + 1; k <= block.size; ++k) {
      const unsigned differ = fi ^ functions[k - 1];
      // Both functions have the same number of beta spins, so two differing bits mean that one
      // alpha and one beta have changed places. Four or more differing bits leave the element 0.
      if (std::popcount(differ) != 2) continue;
      // Bit n-s belongs to spin s, so a bit position is turned back into a spin by subtracting it
      // from n. For n = 3, patterns 1 and 4 differ in bits 2 and 0, which gives p = 1 and q = 3.
      const int p = n - (31 - std::countl_zero(differ));  // the spin of the higher bit
      const int q = n - std::countr_zero(differ);
      // Both triangles are needed because jacobi() rotates whole rows and columns.
      block.h[i][k] = block.h[k][i] = system.coupling(p, q) * 0.5;
    }
  }
  return block;
}

// Each rotation clears one off-diagonal pair of the working copy a and is also applied to v. At
// the end the diagonal of a holds the eigenvalues and the columns of v the matching eigenvectors,
// still unsorted.
Eigensystem jacobi(const Block& block) {
  const int m = block.size;
  BlockMatrix a = block.h;
  Eigensystem result{m};
  BlockMatrix& v = result.vectors;
  for (int i = 1; i <= m; ++i) v[i][i] = 1;
  // Rotations leave the sum of squares unchanged, so it is computed once and serves as the scale
  // for the convergence test.
  double norm = 0;
  for (int i = 1; i <= m; ++i) {
    for (int k = 1; k <= m; ++k) norm += a[i][k] * a[i][k];
  }
  for (int sweep = 0;; ++sweep) {
    double off = 0;
    for (int p = 1; p <= m; ++p) {
      for (int q = p + 1; q <= m; ++q) off += a[p][q] * a[p][q];
    }
    // Both sides are squares, so 1e-32 here means 1e-16 in the elements. The equality matters: a 1
    // x 1 or all-zero block has off = 0 and must stop at once.
    if (off <= 1e-32 * norm) break;
    if (sweep == 60) {
      // The test is marked as failed, but the function still sorts and returns what it has
      // reached.
      ADD_FAILURE() << "Jacobi rotations did not converge";
      break;
    }
    for (int p = 1; p <= m; ++p) {
      for (int q = p + 1; q <= m; ++q) {
        // An element that is already 0 needs no rotation and would be a division by zero in theta.
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // This is the smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45
        // degrees; theta = 0 must give t = 1, not 0. With -51.75, 48.25 and 3.5, theta is 14.286
        // and t about 0.03496, so the diagonal moves by t x 3.5 = 0.122 to -51.872 and 48.372.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1);
        const double s = t * c;
        for (int k = 1; k <= m; ++k) {
          const double kp = a[k][p], kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = s * kp + c * kq;
        }
        // The rows are rotated after the columns and work on the already changed elements; the two
        // passes together form the two-sided product that keeps a symmetric.
        for (int k = 1; k <= m; ++k) {
          const double pk = a[p][k], qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = s * pk + c * qk;
        }
        for (int k = 1; k <= m; ++k) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = c * kp - s * kq;
          v[k][q] = s * kp + c * kq;
        }
      }
    }
  }
  std::vector<int> order(static_cast<std::size_t>(m));
  std::iota(order.begin(), order.end(), 1);
  // Stable sorting leaves equal eigenvalues in the order of their columns, so the numbering of
  // degenerate states is repeatable.
  std::stable_sort(order.begin(), order.end(), [&a](int x, int y) { return a[x][x] > a[y][y]; });
  // v refers to result.vectors itself, so the columns are reordered from a copy; otherwise a
  // column could be overwritten before it is read.
  const BlockMatrix rotated = v;
  for (int j = 1; j <= m; ++j) {
    result.values[j] = a[order[j - 1]][order[j - 1]];
    for (int i = 1; i <= m; ++i) v[i][j] = rotated[i][order[j - 1]];
  }
  return result;
}

// ---- spectrum ---------------------------------------------------------------------------------------

std::vector<ReferenceLine> reference_spectrum(const ReferenceSystem& system) {
  const int n = system.spins();
  const auto blocks = sub_block_patterns(n);
  std::vector<Eigensystem> solved;
  for (int b = 1; b <= n + 1; ++b) solved.push_back(jacobi(hamiltonian_block(system, b)));
  const double scale = 1.0 / std::ldexp(1.0, n - 1);

  std::vector<ReferenceLine> lines;
  // States are numbered from 1 through all sub-blocks. For two spins the sub-blocks hold state 1,
  // states 2 and 3, and state 4, so the pairs come out as 1-2, 1-3, 2-4, 3-4.
  int first_lower = 1;
  for (int k = 2; k <= n + 1; ++k) {
    const auto& lower_functions = blocks[k - 2];
    const auto& upper_functions = blocks[k - 1];
    const Eigensystem& lower = solved[k - 2];
    const Eigensystem& upper = solved[k - 1];
    const int first_upper = first_lower + lower.size;
    for (int i = 1; i <= lower.size; ++i) {
      for (int j = 1; j <= upper.size; ++j) {
        // <u|F-|l>: F- turns one alpha spin of a function of sub-block k-1 into beta.
        double moment = 0;
        for (int a = 1; a <= lower.size; ++a) {
          for (int c = 1; c <= upper.size; ++c) {
            const unsigned flipped = upper_functions[c - 1] & ~lower_functions[a - 1];
            // Every beta spin of the lower function must stay beta and exactly one more be added:
            // 001 to 011 counts, 001 to 110 does not.
            if ((lower_functions[a - 1] & ~upper_functions[c - 1]) == 0 && std::popcount(flipped) == 1) {
              moment += lower.vectors[a][i] * upper.vectors[c][j];
            }
          }
        }
        // The order of these loops is part of the result, since expect_reference_spectrum()
        // compares entry by entry.
        lines.push_back({first_lower + i - 1, first_upper + j - 1, lower.values[i] - upper.values[j],
                         moment * moment * scale});
      }
    }
    first_lower = first_upper;
  }
  return lines;
}

// ---- data sets --------------------------------------------------------------------------------------

ParameterSet parameter_set(const ReferenceSystem& system) {
  const int n = system.spins();
  ParameterSet set;
  set.spin_count = static_cast<std::int16_t>(n);
  set.spectrometer_mhz = system.spectrometer_mhz;
  for (int s = 1; s <= n; ++s) {
    set.shift_ppm[s] = system.shift_ppm(s);
    set.shift_hz[s] = system.shift_hz[s - 1];
    for (int t = 1; t <= n; ++t) set.coupling_hz[s][t] = s == t ? 0 : system.coupling(s, t);
  }
  // f numbers the functions across all sub-blocks from 1, whereas block_size is indexed by the
  // beta count from 0.
  int f = 0;
  const auto blocks = sub_block_patterns(n);
  for (int k = 0; k <= n; ++k) {
    set.block_size[k] = static_cast<double>(blocks[k].size());
    for (unsigned pattern : blocks[k]) {
      ++f;
      for (int s = 1; s <= n; ++s) set.basis[f][s] = spin_z(pattern, n, s);
    }
  }
  return set;
}

InfoFile info_file_content(const ReferenceSystem& system) {
  const ParameterSet set = parameter_set(system);
  InfoFile info;
  info.spin_count = set.spin_count;
  info.function_count = static_cast<std::int16_t>(1 << set.spin_count);
  for (int k = 0; k <= set.spin_count; ++k) {
    info.block_size[k] = set.block_size[k];
    // Fz falls by 1 with each further beta spin: for two spins 1, 0, -1.
    info.block_fz[k] = set.spin_count * 0.5 - k;
  }
  return info;
}

namespace {

void write_parameter_and_info_files(const std::string& name, const ReferenceSystem& system) {
  write_parameter_file(parameter_file(name), parameter_set(system));
  write_info_file(info_file(name), info_file_content(system));
}

}  // namespace

void write_hamiltonian_data_set(const std::string& name, const ReferenceSystem& system) {
  write_parameter_and_info_files(name, system);
  for (int b = 1; b <= system.spins() + 1; ++b) {
    const Block block = hamiltonian_block(system, b);
    write_hamiltonian_block(sub_block_file(name, b), block.size, block.h);
  }
}

void write_diagonalised_data_set(const std::string& name, const ReferenceSystem& system, VectorSigns signs) {
  write_parameter_and_info_files(name, system);
  for (int b = 1; b <= system.spins() + 1; ++b) {
    const Block block = hamiltonian_block(system, b);
    // A one-function sub-block keeps its Hamiltonian content, which is its result as well.
    if (block.size == 1) {
      write_hamiltonian_block(sub_block_file(name, b), block.size, block.h);
      continue;
    }
    Eigensystem solved = jacobi(block);
    if (signs == VectorSigns::even_vectors_negated) {
      // Vectors count from 1, so this turns the second, fourth and so on. The whole column changes
      // sign, so it remains an eigenvector, and the squared moment gives the same intensity.
      for (int j = 2; j <= solved.size; j += 2) {
        for (int i = 1; i <= solved.size; ++i) solved.vectors[i][j] = -solved.vectors[i][j];
      }
    }
    write_result_block(sub_block_file(name, b), solved.size, solved.values, solved.vectors);
  }
}

void write_data_set(const std::string& name, const ReferenceSystem& system) {
  write_diagonalised_data_set(name, system);
  DataWriter out{line_file(name)};
  for (const ReferenceLine& line : reference_spectrum(system)) {
    // The upper state goes first in the code. read_line_entries() relies on this order of three
    // numbers per entry.
    out.write_number(encode_transition_code(line.upper, line.lower));
    out.write_number(line.frequency);
    out.write_number(line.intensity);
  }
  out.commit();
}

std::vector<LineEntryOf<double>> read_line_entries(const std::string& file_name) {
  DataReader in(file_name);
  std::vector<LineEntryOf<double>> entries;
  while (!in.at_end()) {
    LineEntryOf<double> entry;
    entry.code = in.read_number();
    entry.frequency = in.read_number();
    entry.intensity = in.read_number();
    entries.push_back(entry);
  }
  return entries;
}

void expect_reference_spectrum(const std::vector<LineEntryOf<double>>& entries, const ReferenceSystem& system) {
  const std::vector<ReferenceLine> expected = reference_spectrum(system);
  // A different count ends the function here, which keeps the loop from indexing past the end of
  // expected.
  ASSERT_EQ(entries.size(), expected.size());
  double total = 0;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const StatePair pair = decode_transition_code(static_cast<float>(entries[e].code));
    EXPECT_EQ(pair.lower, expected[e].lower) << "entry " << e;
    EXPECT_EQ(pair.upper, expected[e].upper) << "entry " << e;
    EXPECT_NEAR(entries[e].frequency, expected[e].frequency, 1e-9) << "entry " << e;
    EXPECT_NEAR(entries[e].intensity, expected[e].intensity, 1e-9) << "entry " << e;
    total += entries[e].intensity;
  }
  EXPECT_NEAR(total, system.spins(), 1e-9);
}

}  // namespace krv::test
