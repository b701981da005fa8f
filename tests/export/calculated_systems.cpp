// calculated_systems.cpp -- KRV1, KRV2 and KRV3 run in this process on a reference system
#include "calculated_systems.h"

#include <charconv>
#include <functional>
#include <stdexcept>

#include "dialogue.h"
#include "memory_console.h"
#include "handover.h"
#include "krv1.h"
#include "krv2.h"
#include "krv3.h"
#include "session.h"

namespace krv::exporting::test {

SpinSystemInput ab_system() { return {"AB", 400, {1.0, 1.05}, {7}}; }

SpinSystemInput abx_system() { return {"ABX", 400, {2.0, 2.06, 4.1}, {-12, 7, 3}}; }

SpinSystemInput seven_spin_system() {
  SpinSystemInput system{"SEVEN", 400, {1, 1.1, 2, 2.15, 3, 3.3, 4}, {}};
  for (int t = 1; t <= 21; ++t) system.coupling_hz.push_back(t % 9 + 1 + (t % 4) / 10.0);
  return system;
}

namespace {

/// Runs one program until it hands over and checks where to.
void run_until(const std::string& expected, const std::string& program, const std::function<void()>& run) {
  try {
    run();
  } catch (const HandedOver& handed_over) {
    if (handed_over.program == expected) return;
    throw std::runtime_error(program + " handed over to " + handed_over.program + " instead of " + expected);
  }
  throw std::runtime_error(program + " returned instead of handing over to " + expected);
}

/// A number as it is typed.
std::string typed(double value) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

/// AE's answers, pauses suppressed: automatic file reading, the spin count, the frequency, the
/// shifts, the couplings, the generated basis without its display, the data-set name for XS,
/// "stored" at HA, and both confirmations of XC.
std::string auto_entry_script(const SpinSystemInput& system) {
  std::string script = "Y";
  script += std::to_string(system.shift_ppm.size()) + "\n";
  script += typed(system.spectrometer_mhz) + "\n";
  for (double ppm : system.shift_ppm) script += typed(ppm) + "\n";
  for (double hz : system.coupling_hz) script += typed(hz) + "\n";
  script += "YN";
  script += system.data_set + "\n";
  script += "Y";
  script += "YY";
  return script;
}

}  // namespace

void calculate(const SpinSystemInput& system) {
  krv::test::Session<setup::Krv1> setup(auto_entry_script(system), krv::test::kPausesSuppressed);
  run_until("krv2", "krv1", [&] { setup::auto_entry(setup.program); });

  const Handover values{1, 1, system.data_set};
  MemoryConsole diagonalise_console;
  run_until("krv3", "krv2", [&] { diagonalise::run_krv2(diagonalise_console, values, recording_transfer()); });
  MemoryConsole transitions_console;
  run_until("krv4", "krv3", [&] { transitions::run_krv3(transitions_console, values, recording_transfer()); });
}

}  // namespace krv::exporting::test
