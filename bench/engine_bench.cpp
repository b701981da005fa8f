// engine_bench.cpp -- the calculation engine in one process, 2 to 14 spins
//
// engine/n        a whole strongly coupled system of n spins (every pair coupled, shifts a few
//                 Hz apart): basis, Hamiltonian, every sub-block solved, every line. Counters:
//                 lines, and peak_rss_mb, the process's peak resident memory after the runs
// large_solver/n/k/solver  the sub-block with k beta spins of n: by the suite's solver on storage
//                 of any size (0), LAPACK dsyevd (1), dsyevr (2), and the in-process route's own
//                 Householder reduction, QL and inverse iteration (3)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

#include "calculation.h"
#include "large_blocks.h"
#include "spin_hamiltonian.h"

namespace {

using namespace krv::calculation;

SpinSystem strongly_coupled(int n) {
  SpinSystem system(n, 400);
  for (int s = 0; s < n; ++s) system.shift_ppm[static_cast<std::size_t>(s)] = 1 + (6.3 * s + 0.41 * s * s) / 400;
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) system.set_coupling(s, t, 14.0 - 1.3 * (t - s) + 0.37 * ((s * t) % 5) + 0.05 * s);
  }
  return system;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void engine(benchmark::State& state) {
  const SpinSystem system = strongly_coupled(static_cast<int>(state.range(0)));
  std::size_t lines = 0;
  for (auto _ : state) {
    const Calculation result = calculate(system);
    lines = result.lines.size();
    benchmark::DoNotOptimize(result.lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(engine)->DenseRange(2, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(engine)->Arg(13)->Arg(14)->Unit(benchmark::kMillisecond)->Iterations(1);

void large_solver(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const SpinSystem system = strongly_coupled(n);
  const std::vector<BasisPattern> functions = sub_block_functions(n, static_cast<int>(state.range(1)));
  const std::vector<double> h = sub_block_hamiltonian(system, functions);
  const auto solver = static_cast<LargeSolver>(state.range(2));
  std::vector<double> energy;
  std::vector<double> vectors;
  for (auto _ : state) {
    std::vector<double> a = h;
    solve_large_sub_block(static_cast<int>(functions.size()), a, energy, vectors, solver);
    benchmark::DoNotOptimize(vectors.data());
  }
  state.SetLabel(std::to_string(functions.size()) + " functions");
}
BENCHMARK(large_solver)
    ->ArgsProduct({{7}, {1, 2, 3}, {0, 1, 2, 3}})
    ->Args({8, 4, 0})->Args({8, 4, 1})->Args({8, 4, 2})->Args({8, 4, 3})
    ->Args({10, 5, 0})->Args({10, 5, 1})->Args({10, 5, 2})->Args({10, 5, 3})
    ->Args({12, 6, 0})->Args({12, 6, 1})->Args({12, 6, 2})->Args({12, 6, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
