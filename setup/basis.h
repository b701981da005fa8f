// basis.h -- KRV1's spin basis functions: the block tables, the generated order and the display offer
//
// compute_block_tables()  block sizes C(k) and block Fz values F(k), k = 0 .. NS
// generate_basis()        every alpha/beta pattern once, sub-block by sub-block, alphabetical inside
// display_offer()         "Display basis functions? ", then the basis display with its printer echo
// spin_signs()            one "+" (alpha) or "-" (beta) per spin, as the displays write a function
#pragma once

#include <string>

#include "krv1.h"

namespace krv::setup {

/// C(0) = 1 and C(k) = NS! / (k! (NS-k)!) from double-precision factorials; F(0) = NS x .5 formed
/// in single precision and widened, then F(k) = F(k-1) - 1. Run by both ways of BA.
void compute_block_tables(SpinSystem& spins);

/// The block Fz table alone: F(0) = NS x .5 in single precision, widened; F(k) = F(k-1) - 1.
/// XR rebuilds it this way, since the parameter file does not store it.
void compute_block_fz(SpinSystem& spins);

/// The automatic generation of BA without its texts: the basis table for spin_count spins and both
/// block tables. Functions are numbered sub-block after sub-block by increasing number of beta
/// spins, and inside a sub-block by the base-2 number of the spins (spin 1 the most significant
/// digit, alpha 0, beta 1), i.e. aab, aba, baa for one beta spin of three.
void generate_basis(SpinSystem& spins);

/// The offer that ends BA and XD: clear screen, "Display basis functions? "; on "Y" the
/// printed-output question, the printer heading and the basis display (XB).
void display_offer(Krv1& krv1);

/// One character per spin of basis function f: "+" for alpha, "-" for beta (a negative m(f,s)).
std::string spin_signs(const SpinSystem& spins, int f);

}  // namespace krv::setup
