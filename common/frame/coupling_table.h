// coupling_table.h -- the table of coupling constants that KRV1's XD and KRV4's D show: the whole
// symmetric matrix J(i,j) in Hz, a column of ten characters per spin, dashes on the diagonal
//
// write_coupling_table()   heading, rule and one row per spin, on the screen and (while the
//                          printed-output flag is 1) the printer
//
// The values are written in the precision the program holds them in (double in KRV1, float in
// KRV4): each goes through the masked form of its own type, so each program's rounding stays.
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>

#include "number_form.h"
#include "program_state.h"

namespace krv {

/// The first two lines: the spin numbers over their columns, then the rule under them.
void write_coupling_heading(EchoedText& out, int spin_count);
/// The start of row i: its spin number, then the cursor at the first column.
void write_coupling_row_start(EchoedText& out, int i);

inline constexpr std::string_view kCouplingMask = "#######.##";
/// The diagonal holds no coupling (the parameter arrays keep the shift in Hz there).
inline constexpr std::string_view kCouplingDiagonal = "    ------";

/// `coupling_hz[i][j]` for i, j = 1..spin_count, indexed from 1 like the spins. Seven spins give
/// lines of 75 characters.
template <typename Matrix>
  requires std::floating_point<std::remove_cvref_t<decltype(std::declval<const Matrix&>()[1][1])>>
void write_coupling_table(EchoedText& out, int spin_count, const Matrix& coupling_hz) {
  write_coupling_heading(out, spin_count);
  for (int i = 1; i <= spin_count; ++i) {
    write_coupling_row_start(out, i);
    for (int j = 1; j <= spin_count; ++j) {
      out.write(j == i ? kCouplingDiagonal : masked_form(kCouplingMask, coupling_hz[i][j]));
    }
    out.write_line();
  }
}

}  // namespace krv
