// matrix_table.cpp -- the heading of a page of a sub-block's matrix
#include "matrix_table.h"

namespace krv {

// Starts a matrix page: the title goes to console and printer separately, as only the printed one
// can say "(continued)", while column numbers and rule go through EchoedText.
void write_matrix_heading(ProgramState& state, EchoedText& out, const MatrixPage& page) {
  Console& console = state.console;
  console.clear_screen();
  console.write_lines({"", "Sub-block number" + general_form(page.sub_block), ""});
  if (out.printing()) {
    Printer& printer = state.printer;
    printer.write_lines({"", ""});
    printer.write("Sub-block number" + general_form(page.sub_block));
    printer.write_line(page.first_column > 1 ? "(continued)" : "");
    printer.write_line();
  }
  out.write("Func");
  out.move_to_column(10);
  for (int c = page.first_column; c <= page.last_column; ++c) {
    // Column 1 is first_function, hence the - 1: with first_function 5, columns 8..14 are headed
    // 12..18.
    out.write(masked_form("  ###     ", page.first_function + c - 1));
  }
  out.write_line();
  out.write("----");
  write_column_rule(out, page);
}

void write_column_rule(EchoedText& out, const MatrixPage& page) {
  // Ends the line the caller began, here the "----" under "Func".
  out.move_to_column(10);
  for (int c = page.first_column; c <= page.last_column; ++c) out.write("--------  ");
  out.write_line();
}

}  // namespace krv
