// transitions.h -- transitions between two neighbouring sub-blocks: moments, frequencies, intensities
//
// LoweringMap          which basis functions of the upper sub-block one spin flip joins to each of the lower
// lowering_map()       from bit patterns, or from any test of two basis functions
// VectorsView          the eigenvectors of a sub-block where they lie, without copying them
// transition_moments() the matrix element of the lowering operators of all spins, every state pair
// function_count_of()  NF = 2^N in single precision, as the suite's files count basis functions
// intensity_scale_of() 1 / 2^(N-3), formed in single precision
// intensity_of()       (moment x .5)^2 x scale
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spin_system.h"

namespace krv::calculation {

/// Row a (function a of the lower sub-block, from 0) joins the upper functions
/// upper[start[a] .. start[a+1]-1], in increasing order: the pairs that the lowering operator of
/// one spin joins with the matrix element 1.
struct LoweringMap {
  std::vector<int> start{0};
  std::vector<int> upper;
  int rows() const { return static_cast<int>(start.size()) - 1; }
};

/// From the bit patterns of two neighbouring sub-blocks (the upper one has one beta spin more).
LoweringMap lowering_map(const std::vector<BasisPattern>& lower, const std::vector<BasisPattern>& upper);

/// From any test joined(a, b) of lower function a and upper function b (both from 0), such as
/// KRV3's spin-by-spin comparison of the basis table.
template <typename Joined>
LoweringMap lowering_map(int lower_size, int upper_size, const Joined& joined) {
  LoweringMap map;
  map.start.reserve(static_cast<std::size_t>(lower_size) + 1);
  for (int a = 0; a < lower_size; ++a) {
    for (int b = 0; b < upper_size; ++b) {
      if (joined(a, b)) map.upper.push_back(b);
    }
    map.start.push_back(static_cast<int>(map.upper.size()));
  }
  return map;
}

/// The eigenvectors of a sub-block of `size` states: component a of eigenvector j (both from 0) at
/// base[j * stride + a].
struct VectorsView {
  const double* base = nullptr;
  std::size_t stride = 0;
  int size = 0;
  double operator()(int j, int a) const { return base[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(a)]; }
};

/// moment[i * upper.size + j]: the sum, over lower function a and each upper function b that the
/// map joins to it, of (component b of upper vector j) x (component a of lower vector i), added
/// in that order (a increasing, b increasing within a) as KRV3 adds them.
std::vector<double> transition_moments(const VectorsView& lower, const VectorsView& upper, const LoweringMap& map);

/// NF = 2^N, formed in single precision and rounded to the 16-bit count of the suite's files.
std::int16_t function_count_of(int spin_count);

/// 1 / 2^(N-3), formed in single precision, then widened: it makes the intensities of a system
/// add up to its spin count.
double intensity_scale_of(int spin_count);

/// (moment x .5)^2 x scale: moment x .5 is the matrix element of the total x-magnetisation (half
/// the sum of the raising and lowering operators). Raises a Failure when it is not finite.
double intensity_of(double moment, double intensity_scale);

}  // namespace krv::calculation
