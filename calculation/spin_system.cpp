// spin_system.cpp -- a spin system of n spins
#include "spin_system.h"

#include <string>

namespace krv::calculation {

// A negative n turns into a huge unsigned size, so building the vectors throws; n = 0 leaves them
// all empty.
SpinSystem::SpinSystem(int n, double mhz)
    : spectrometer_mhz(mhz),
      labels(static_cast<std::size_t>(n)),
      shift_ppm(static_cast<std::size_t>(n), 0.0),
      coupling_hz(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0) {
  for (int s = 0; s < n; ++s) labels[static_cast<std::size_t>(s)] = std::to_string(s + 1);
}

void SpinSystem::set_coupling(int s, int t, double hz) {
  const std::size_t n = shift_ppm.size();
  // Both mirror cells are written so that J reads the same in either order: with n = 3, spins 0
  // and 2 fill cells 2 and 6. Indices are not range-checked.
  coupling_hz[static_cast<std::size_t>(s) * n + static_cast<std::size_t>(t)] = hz;
  coupling_hz[static_cast<std::size_t>(t) * n + static_cast<std::size_t>(s)] = hz;
}

}  // namespace krv::calculation
