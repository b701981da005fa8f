// engine_system.cpp -- a spin-system file's system as the engine takes it
#include "engine_system.h"

namespace krv {

calculation::SpinSystem engine_system(const SpinSystemFile& system) {
  calculation::SpinSystem engine;
  engine.spectrometer_mhz = system.spectrometer_mhz;
  engine.labels = system.labels;
  engine.shift_ppm = system.shift_ppm;
  engine.coupling_hz = system.coupling_matrix();
  return engine;
}

}  // namespace krv
