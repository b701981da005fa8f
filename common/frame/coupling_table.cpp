// coupling_table.cpp -- the heading and row starts of the coupling table
#include "coupling_table.h"

namespace krv {

namespace {

/// The spin numbers and the values start in column 6, after the row's spin number.
constexpr int kFirstValueColumn = 6;

}  // namespace

void write_coupling_heading(EchoedText& out, int spin_count) {
  out.write(" # ");
  out.move_to_column(kFirstValueColumn);
  for (int j = 1; j <= spin_count; ++j) out.write(masked_form("     #    ", j));
  out.write_line();
  out.move_to_column(kFirstValueColumn);
  for (int j = 1; j <= spin_count; ++j) out.write(" ---------");
  out.write_line();
}

void write_coupling_row_start(EchoedText& out, int i) {
  out.write(masked_form(" #", i));
  out.move_to_column(kFirstValueColumn);
}

}  // namespace krv
