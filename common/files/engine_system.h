// engine_system.h -- a spin-system file's system as the engine takes it
#pragma once

#include "spin_system.h"
#include "spin_system_file.h"

namespace krv {

/// The engine's spin system of a file's system: its spectrometer, labels, shifts and the whole
/// coupling matrix (couplings not listed 0).
calculation::SpinSystem engine_system(const SpinSystemFile& system);

}  // namespace krv
