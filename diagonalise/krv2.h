// krv2.h -- KRV2, the diagonalisation program: every sub-block of the Hamiltonian replaced by its
//           eigenvalues and eigenvectors
//
// The suite's vocabulary (spin count, sub-block, state number, transition code, pause flag)
// is in glossary.h.
//
// run_krv2()   the whole program after the hand-over file has been read, error trap included
#pragma once

#include "dialogue.h"
#include "handover.h"
#include "transfer.h"

#include <string_view>

namespace krv::diagonalise {

inline constexpr std::string_view kProgramName = "krv2";
/// What the program does, for its --help, which shows it after "<kProgramName> is ".
inline constexpr std::string_view kProgramDescription =
    "the diagonalisation program, started by the XC command of krv1. It reads the info "
    "file of the data set named in the hand-over file, replaces the Hamiltonian in each of its "
    "sub-block files by the eigenvalues and eigenvectors, and starts krv3. It asks no questions; "
    "after a failure it returns to krv1.";

/// Diagonalises sub-blocks 2..N of the data set named in `values`, rewriting their files, then
/// writes the hand-over file unchanged and hands over to "krv3". Any Failure runs the error trap:
/// the fixed trap text, a pause, the reason on standard error, and a hand-over to "krv1" without
/// writing the hand-over file. Returns only if `transfer` does.
void run_krv2(Console& console, Handover values, const Transfer& transfer);

}  // namespace krv::diagonalise
