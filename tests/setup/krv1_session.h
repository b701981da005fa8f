// krv1_session.h -- KRV1 with scripted keyboard input, for the tests of its commands, and the
//                   reference spin systems as KRV1 holds them
//
// Session             a KRV1 on the in-memory console (session.h)
// krv1_spins()        a reference system as KRV1's spin system
// uncoupled_spins()   n spins at 0 Hz with the generated basis
#pragma once

#include <cstdint>
#include <string>

#include "dialogue.h"
#include "memory_console.h"
#include "handover.h"
#include "krv1.h"
#include "reference_systems.h"
#include "session.h"
#include "test_support.h"

namespace krv::setup {

using test::kKrv1End;
using test::kKrv1Prompt;
using test::kPauseScreen;
using test::lines_of;
using test::read_file;
using test::ReferenceSystem;
using test::TempFolder;
using test::write_file;

/// KRV1 on the in-memory console (session.h): it starts with the pause flag asked for and the
/// data-set name of the start.
using Session = test::Session<Krv1>;
using test::kPausesSuppressed;
using test::kPausesWait;
using test::SessionStart;

/// Whether the shifts in Hz stand on the diagonal of the coupling matrix yet: XD, XS and XR put
/// them there, SH and JJ do not.
enum class ShiftsInHz { on_the_diagonal, not_yet_set };

/// `system` as KRV1's spin system: spin count, frequency, shifts in ppm, couplings, and the
/// generated basis with its block tables (from the tests' own generation, not KRV1's).
inline SpinSystem krv1_spins(const test::ReferenceSystem& system, ShiftsInHz shifts = ShiftsInHz::on_the_diagonal) {
  const ParameterSet set = test::parameter_set(system);
  const int n = set.spin_count;
  SpinSystem spins;
  spins.spin_count = set.spin_count;
  spins.function_count = static_cast<std::int16_t>(1 << n);
  spins.spectrometer_mhz = set.spectrometer_mhz;
  spins.shift_ppm = set.shift_ppm;
  spins.coupling_hz = set.coupling_hz;
  spins.basis = set.basis;
  spins.block_size = set.block_size;
  for (int k = 0; k <= n; ++k) spins.block_fz[k] = n * 0.5 - k;
  if (shifts == ShiftsInHz::on_the_diagonal) {
    for (int s = 1; s <= n; ++s) spins.coupling_hz[s][s] = set.shift_hz[s];
  }
  return spins;
}

/// n uncoupled spins at 0 Hz with the generated basis: a spin system whose values a test sets.
inline SpinSystem uncoupled_spins(int n) {
  return krv1_spins(test::uncoupled(std::vector<double>(static_cast<std::size_t>(n), 0.0)));
}

}  // namespace krv::setup
