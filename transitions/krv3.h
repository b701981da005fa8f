// krv3.h -- KRV3, the transition program: frequency and intensity of every transition between
//           neighbouring sub-blocks, written to the line file
//
// The suite's vocabulary (spin count, sub-block, state number, transition code, pause flag)
// is in glossary.h.
//
// run_krv3()   the whole program after the hand-over file has been read, error trap included
#pragma once

#include "dialogue.h"
#include "handover.h"
#include "transfer.h"

#include <string_view>

namespace krv::transitions {

inline constexpr std::string_view kProgramName = "krv3";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the transition program, started by krv2. From the parameter file and the "
    "diagonalised sub-block files of the data set named in the hand-over file it computes the "
    "frequency and the intensity of every transition between neighbouring sub-blocks, writes them "
    "to the line file, shows the total of the intensities and the files of the data set, and "
    "starts krv4. It asks no questions; after a failure it returns to krv1.";

/// Reads the parameter file and sub-block files 1..N+1 of the data set named in `values`, replaces
/// its line file whole by every transition between neighbouring sub-blocks, shows the total of
/// intensities and the data set's files, then writes the hand-over file unchanged and hands over
/// to "krv4". Any Failure runs the error trap: the fixed trap text, a pause, the reason on
/// standard error, and a hand-over to "krv1" without writing the hand-over file; the line file is
/// then left as it was before the run. Returns only if `transfer` does.
void run_krv3(Console& console, const Handover& values, const Transfer& transfer);

}  // namespace krv::transitions
