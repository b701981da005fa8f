// calculated_systems.h -- spin systems calculated by the suite's own programs, for the export tests
//
// SpinSystemInput     what AE of KRV1 is given: spins, frequency, shifts, couplings
// ab_system(), abx_system(), seven_spin_system()   the reference systems
// calculate()         KRV1's AE, KRV2 and KRV3 run in this process on one system
#pragma once

#include <string>
#include <vector>

namespace krv::exporting::test {

struct SpinSystemInput {
  std::string data_set;
  double spectrometer_mhz = 0;
  std::vector<double> shift_ppm;    // spin 1 first
  std::vector<double> coupling_hz;  // J(1,2), J(1,3), .. J(1,N), J(2,3), .. row by row
};

/// Two spins 20 Hz apart at 400 MHz, J = 7 Hz: a strongly coupled quartet.
SpinSystemInput ab_system();
/// Two close spins and a third far from them, at 400 MHz.
SpinSystemInput abx_system();
/// Seven spins with all shifts different and all 21 couplings non-zero at 400 MHz: 3003 lines.
SpinSystemInput seven_spin_system();

/// Calculates the system's data set in the current folder as a user would: AE of KRV1 (the
/// parameters, the generated basis, XS, HA, XC), then KRV2 and KRV3, each program's own code run
/// in this process against an in-memory console with the pauses suppressed, each hand-over
/// recorded instead of carried out. Throws std::runtime_error when a program does not hand over
/// to the next one (its error trap ran, or the script did not fit its dialogue).
void calculate(const SpinSystemInput& system);

}  // namespace krv::exporting::test
