// transitions.cpp -- moments and intensities of the transitions between two sub-blocks
//
// Built with -ffp-contract=off: the trailing digits of the line file depend on the order of the
// operations, and no multiply-add may be fused.
#include "transitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "failure.h"

namespace krv::calculation {

LoweringMap lowering_map(const std::vector<BasisPattern>& lower, const std::vector<BasisPattern>& upper) {
  LoweringMap map;
  map.start.reserve(lower.size() + 1);
  for (const BasisPattern f : lower) {
    // Each alpha spin of f turned beta gives a function of the upper sub-block (bits beyond the
    // spins give none).
    std::vector<int> row;
    for (BasisPattern alpha = ~f; alpha != 0; alpha &= alpha - 1) {
      const BasisPattern bit = alpha & (~alpha + 1);
      const BasisPattern flipped = f | bit;
      const auto it = std::lower_bound(upper.begin(), upper.end(), flipped);
      if (it != upper.end() && *it == flipped) row.push_back(static_cast<int>(it - upper.begin()));
    }
    std::sort(row.begin(), row.end());
    map.upper.insert(map.upper.end(), row.begin(), row.end());
    map.start.push_back(static_cast<int>(map.upper.size()));
  }
  return map;
}

namespace {

/// Two doubles side by side, one per lane of a vector register.
using Pair = double __attribute__((vector_size(16)));
Pair pair_at(const double* p) {
  Pair pair;
  std::memcpy(&pair, p, sizeof pair);
  return pair;
}

}  // namespace

/// The moments of one lower state are formed for eight upper states at a time: term by term,
/// each moment adds exactly the products it adds on its own, in the same order, but the eight
/// sums are held side by side and their additions do not wait for each other.
std::vector<double> transition_moments(const VectorsView& lower, const VectorsView& upper, const LoweringMap& map) {
  constexpr int kBlock = 8;
  const int padded = (upper.size + kBlock - 1) / kBlock * kBlock;
  const auto width = static_cast<std::size_t>(padded);
  // by_function[b * width + j]: component b of upper eigenvector j, so that one basis function's
  // components of all eigenvectors lie side by side; zeros beyond the last eigenvector, whose
  // sums are formed and never used.
  std::vector<double> by_function(static_cast<std::size_t>(upper.size) * width, 0.0);
  for (int j = 0; j < upper.size; ++j) {
    for (int b = 0; b < upper.size; ++b) by_function[static_cast<std::size_t>(b) * width + static_cast<std::size_t>(j)] = upper(j, b);
  }
  std::vector<double> moments(static_cast<std::size_t>(lower.size) * static_cast<std::size_t>(upper.size));
  std::vector<double> row(width);
  for (int i = 0; i < lower.size; ++i) {
    for (int block = 0; block < upper.size; block += kBlock) {
      // Four pairs of sums; each lane multiplies and adds as a double on its own.
      Pair sum0{}, sum1{}, sum2{}, sum3{};
      for (int a = 0; a < lower.size; ++a) {
        const double w = lower(i, a);
        const Pair weight = {w, w};
        for (int c = map.start[static_cast<std::size_t>(a)]; c < map.start[static_cast<std::size_t>(a) + 1]; ++c) {
          const double* const components =
              &by_function[static_cast<std::size_t>(map.upper[static_cast<std::size_t>(c)]) * width +
                           static_cast<std::size_t>(block)];
          sum0 += pair_at(components) * weight;
          sum1 += pair_at(components + 2) * weight;
          sum2 += pair_at(components + 4) * weight;
          sum3 += pair_at(components + 6) * weight;
        }
      }
      std::memcpy(&row[static_cast<std::size_t>(block)], &sum0, sizeof sum0);
      std::memcpy(&row[static_cast<std::size_t>(block) + 2], &sum1, sizeof sum1);
      std::memcpy(&row[static_cast<std::size_t>(block) + 4], &sum2, sizeof sum2);
      std::memcpy(&row[static_cast<std::size_t>(block) + 6], &sum3, sizeof sum3);
    }
    std::copy_n(row.begin(), upper.size, moments.begin() + static_cast<std::ptrdiff_t>(i) * upper.size);
  }
  return moments;
}

std::int16_t function_count_of(int spin_count) {
  return static_cast<std::int16_t>(std::lround(std::exp2(static_cast<float>(spin_count))));
}

double intensity_scale_of(int spin_count) {
  const float scale = 1.0f / std::exp2(static_cast<float>(spin_count - 3));
  return static_cast<double>(scale);
}

double intensity_of(double moment, double intensity_scale) {
  const double fx_element = checked(moment, "transition moment") * 0.5;
  return checked(fx_element * fx_element * intensity_scale, "intensity");
}

}  // namespace krv::calculation
