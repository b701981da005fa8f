// krv3.h -- KRV3, the transition program: frequency and intensity of every transition between
//           neighbouring sub-blocks, written to the line file
//
// Glossary
//   spin count N       nuclei of the data set, 1..7, from the parameter file
//   function count NF  2^N basis functions, numbered sub-block after sub-block
//   sub-block          the basis functions of one total Fz; sub-block b = 1..N+1 has Fz N/2 - (b-1)
//                      and, once KRV2 has run, its file holds the size M, the eigenvalues
//                      E(1) >= .. >= E(M) and eigenvector 1, 2, .. M (M components each); a
//                      one-function sub-block holds the size 1 and its one eigenvalue
//   state number       eigenstates are numbered 1..NF like the basis functions: sub-block by
//                      sub-block, within one by non-increasing eigenvalue
//   transition code    u + l/1000 for the transition from state l (sub-block k-1) to state u
//                      (sub-block k), u > l
//   line file          data-set name + ".lin": code, frequency in Hz, intensity per transition
//   pause flag         1 = the pauses "Hit <Return> to continue." are skipped
//
// run_krv3()   the whole program after the hand-over file has been read, error trap included
#pragma once

#include "console.h"
#include "handover.h"

#include <string_view>

namespace krv::transitions {

inline constexpr std::string_view kProgramName = "krv3";

/// Reads the parameter file and sub-block files 1..N+1 of the data set named in `values`, replaces
/// its line file whole by every transition between neighbouring sub-blocks, shows the total of
/// intensities and the data set's files, then writes the hand-over file unchanged and hands over
/// to "krv4". Any Failure runs the error trap: the fixed trap text, a pause, the reason on
/// standard error, and a hand-over to "krv1" without writing the hand-over file; the line file is
/// then left as it was before the run. Returns only if `transfer` does.
void run_krv3(Console& console, const Handover& values, const Transfer& transfer);

}  // namespace krv::transitions
