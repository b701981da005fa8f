// matrix_table.h -- a square matrix of one sub-block shown seven columns to a page: KRV1's HD
// (the Hamiltonian) and KRV4's V (the eigenvectors)
//
// for_each_column_page()  the pages of a matrix: columns 1..7, 8..14, ..
// write_matrix_page()     one page: the sub-block's heading, the column numbers, one row per basis
//                         function, on the screen and (while the printed-output flag is 1) the
//                         printer, whose heading marks every page after the first "(continued)"
// write_column_rule(), write_value_row()   what a page may add below its rows
//
// The elements are written in the precision the program holds them in (double in KRV1, float in
// KRV4): each goes through the masked form of its own type.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "number_form.h"
#include "program_state.h"

namespace krv {

inline constexpr int kColumnsPerPage = 7;

/// Calls page(first, last) for the columns of each page of a matrix of `columns` columns.
template <typename Page>
void for_each_column_page(int columns, Page page) {
  for (int first = 1; first <= columns; first += kColumnsPerPage) {
    page(first, std::min(first + kColumnsPerPage - 1, columns));
  }
}

/// One page of the matrix of sub-block `sub_block`: its `size` rows, columns first..last, row and
/// column 1 being basis function `first_function`; each element ten characters under `mask`.
struct MatrixPage {
  int sub_block = 0;
  int size = 0;
  int first_function = 1;
  int first_column = 1;
  int last_column = 1;
  std::string_view mask;
};

/// The cleared screen and the heading "Sub-block number k", the printer's copy of it, the column
/// numbers (the basis functions) and their rule.
void write_matrix_heading(ProgramState& state, EchoedText& out, const MatrixPage& page);
/// The rule under the column numbers, from column 10 on.
void write_column_rule(EchoedText& out, const MatrixPage& page);

/// A row: its label, then from column 8 value(c) under `mask` for the page's columns.
template <typename Value>
void write_value_row(EchoedText& out, const MatrixPage& page, std::string_view label, std::string_view mask,
                     Value value) {
  out.write(label);
  out.move_to_column(8);
  for (int c = page.first_column; c <= page.last_column; ++c) out.write(masked_form(mask, value(c)));
  out.write_line();
}

/// The whole page: heading, then row r = 1..size labelled row_label(r), its elements element(r, c).
template <typename RowLabel, typename Element>
void write_matrix_page(ProgramState& state, const MatrixPage& page, RowLabel row_label, Element element) {
  EchoedText out(state);
  write_matrix_heading(state, out, page);
  for (int r = 1; r <= page.size; ++r) {
    const std::string label = row_label(r);
    write_value_row(out, page, label, page.mask, [&](int c) { return element(r, c); });
  }
}

}  // namespace krv
