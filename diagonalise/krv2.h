// krv2.h -- KRV2, the diagonalisation program: every sub-block of the Hamiltonian replaced by its
//           eigenvalues and eigenvectors
//
// Glossary
//   spin count N      nuclei of the data set, 1..7, from the info file
//   sub-block         the basis functions of one total Fz; sub-block k = 1..N+1 is the file
//                     data-set name + "." + k, holding the Hamiltonian (size M, diagonal, upper
//                     triangle row by row) until KRV2 rewrites it with the result (M, the
//                     eigenvalues E(1) >= .. >= E(M), then eigenvector 1, 2, .. M, M components each)
//   pause flag        1 = the pauses "Hit <Return> to continue." are skipped
//
// run_krv2()   the whole program after the hand-over file has been read, error trap included
#pragma once

#include "console.h"
#include "handover.h"

#include <string_view>

namespace krv::diagonalise {

inline constexpr std::string_view kProgramName = "krv2";

/// Diagonalises sub-blocks 2..N of the data set named in `values`, rewriting their files, then
/// writes the hand-over file unchanged and hands over to "krv3". Any Failure runs the error trap:
/// the fixed trap text, a pause, the reason on standard error, and a hand-over to "krv1" without
/// writing the hand-over file. Returns only if `transfer` does.
void run_krv2(Console& console, Handover values, const Transfer& transfer);

}  // namespace krv::diagonalise
