// spin_hamiltonian.cpp -- sub-blocks of the spin Hamiltonian on generated basis functions
#include "spin_hamiltonian.h"

#include <algorithm>
#include <string>

namespace krv::calculation {

std::int64_t sub_block_size(int n, int k) {
  if (k < 0 || k > n) return 0;
  std::int64_t c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;  // exact at every step: C(n-k+i, i)
  return c;
}

std::vector<BasisPattern> sub_block_functions(int n, int beta_count) {
  if (n < 0 || n > 62) throw Failure("spin count " + std::to_string(n) + " beyond the basis patterns");
  std::vector<BasisPattern> functions;
  functions.reserve(static_cast<std::size_t>(sub_block_size(n, beta_count)));
  if (beta_count < 0 || beta_count > n) return functions;
  // The patterns of beta_count set bits in increasing order: the lowest such pattern, then each
  // next one with the same number of bits.
  BasisPattern pattern = beta_count == 0 ? 0 : (BasisPattern{1} << beta_count) - 1;
  const BasisPattern end = BasisPattern{1} << n;
  while (pattern < end) {
    functions.push_back(pattern);
    if (pattern == 0) break;
    const BasisPattern lowest = pattern & (~pattern + 1);
    const BasisPattern ripple = pattern + lowest;
    pattern = ripple | (((pattern ^ ripple) >> 2) / lowest);
  }
  return functions;
}

std::vector<double> sub_block_hamiltonian(const SpinSystem& system, const std::vector<BasisPattern>& functions) {
  const int n = system.spin_count();
  const std::size_t size = functions.size();
  const SystemCouplings j{system};
  std::vector<double> h(size * size, 0.0);
  for (std::size_t i = 0; i < size; ++i) h[i * size + i] = diagonal_element(n, PatternSpinZ{functions[i], n}, j);
  // Two functions of one sub-block are joined when they differ in exactly two spins; instead of
  // comparing every pair, each function's exchanges are looked up among the later functions.
  for (std::size_t i = 0; i < size; ++i) {
    const BasisPattern f = functions[i];
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        const BasisPattern bits = (BasisPattern{1} << (n - p)) | (BasisPattern{1} << (n - q));
        const BasisPattern pair = f & bits;
        if (pair == 0 || pair == bits) continue;  // both alpha or both beta: no exchange
        const BasisPattern other = f ^ bits;
        if (other < f) continue;  // the earlier function found this pair
        const auto k = static_cast<std::size_t>(std::lower_bound(functions.begin(), functions.end(), other) -
                                                functions.begin());
        const double element = exchange_element(p, q, j);
        h[i * size + k] = element;
        h[k * size + i] = element;
      }
    }
  }
  return h;
}

}  // namespace krv::calculation
