// koriven.h -- KORIVEN, the program the user starts
//
// run_launcher()  a fresh hand-over file, the banner and the menu hint, then KRV1
#pragma once

#include "dialogue.h"
#include "handover.h"
#include "transfer.h"

#include <string_view>

namespace krv::launcher {

inline constexpr std::string_view kProgramName = "koriven";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the program that starts the suite. It writes a fresh hand-over file scratch.nmr "
    "(both flags 0, no data set), shows the banner with its two pauses, and starts krv1.";

/// Writes "scratch.nmr" with 0, 0 and "null", shows the banner with its two pauses (which always
/// wait; a window smaller than 80 x 25 is named in one line above it) and hands over to KRV1
/// without writing the hand-over file again.
void run_launcher(Console& console, const Transfer& transfer);

}  // namespace krv::launcher
