// hamiltonian.cpp -- HA, the spin Hamiltonian written to disk one sub-block per file with the
// info file beside it, and HD, a stored sub-block shown as a matrix
#include "hamiltonian.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "data_set.h"
#include "info_file.h"
#include "matrix_table.h"
#include "sub_block_file.h"
#include "failure.h"
#include "spin_hamiltonian.h"
#include "number_form.h"

namespace krv::setup {

namespace {

int rounded_size(double block_size) { return static_cast<int>(std::lround(block_size)); }

}  // namespace

// ---- matrix elements ------------------------------------------------------------------------

SubBlockBounds sub_block_bounds(const SpinSystem& spins, int b) {
  // The running bound as HA keeps it: each size is rounded when it is added.
  int before = 0;
  for (int k = 0; k < b - 1; ++k) before += rounded_size(spins.block_size[k]);
  const int size = rounded_size(spins.block_size[b - 1]);
  if (size < 0 || before < 0 || before + size > kMaxFunctions) {
    throw Failure("sub-block " + std::to_string(b) + ": the block sizes do not fit the basis table");
  }
  return SubBlockBounds{before + 1, before + size};
}

namespace {

/// The couplings as the engine's element formulas take them: J(s,t), the shift in Hz on the
/// diagonal, spins from 1.
struct Couplings {
  const SpinSystem& spins;
  double operator()(int s, int t) const { return spins.coupling_hz[s][t]; }
};

/// m(f,s) of one row of the basis table, as it stands (a user may have corrected it with CB).
struct BasisRow {
  const std::array<double, kMaxSpins + 1>& m;
  double operator()(int s) const { return m[s]; }
};

}  // namespace

double diagonal_element(const SpinSystem& spins, int f) {
  return calculation::diagonal_element(spins.spin_count, BasisRow{spins.basis[f]}, Couplings{spins});
}

double off_diagonal_element(const SpinSystem& spins, int i, int j) {
  return calculation::off_diagonal_element(spins.spin_count, BasisRow{spins.basis[i]}, BasisRow{spins.basis[j]},
                                           Couplings{spins});
}

// ---- HA -------------------------------------------------------------------------------------

namespace {

/// Sub-block file b with its Hamiltonian content.
void write_sub_block(const SpinSystem& spins, const std::string& data_set, int b) {
  const SubBlockBounds block = sub_block_bounds(spins, b);
  if (block.size() > kMaxSubBlock) {
    throw Failure("sub-block " + std::to_string(b) + ": more than " + std::to_string(kMaxSubBlock) + " functions");
  }
  BlockMatrix h;
  const int first = block.first - 1;  // element (i, j) of the sub-block is H(first + i, first + j)
  for (int i = 1; i <= block.size(); ++i) {
    h[i][i] = diagonal_element(spins, first + i);
  }
  for (int i = 1; i < block.size(); ++i) {
    for (int j = i + 1; j <= block.size(); ++j) h[i][j] = off_diagonal_element(spins, first + i, first + j);
  }
  write_hamiltonian_block(sub_block_file(data_set, b), block.size(), h);
}

/// Info file: the spin count, the number of basis functions, the sub-block sizes, their Fz.
void write_info(const SpinSystem& spins, const std::string& data_set) {
  InfoFile info;
  info.spin_count = spins.spin_count;
  info.function_count = spins.function_count;
  info.block_size = spins.block_size;
  info.block_fz = spins.block_fz;
  write_info_file(info_file(data_set), info);
}

}  // namespace

void store_hamiltonian(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Now ready to calculate and store the NMR spin Hamiltonian.",
      "",
      "This will be stored in several sectors to insure compatibility with the",
      " following routines and to save space.",
      "",
  });
  // Saving also puts the shifts in Hz on the coupling matrix's diagonal, where the elements
  // take them from. A "Y" is taken only when the data set's parameter file holds the spin system
  // as it stands: after CS, say, the diagonal still holds the old shift.
  if (!plain_question(console, "Have the parameters and basis functions been stored or recalled? ")) {
    save_data_set(krv1);
  } else if (!spin_system_stored(krv1)) {
    console.write_line("The spin system is not the one stored in " + parameter_file(krv1.data_set_name) +
                       ": it is saved first.");
    krv1.pause();
    save_data_set(krv1);
  }

  console.clear_screen();
  console.write_lines({"", "Now generating Hamiltonian and writing elements of each subblock on to disk.", ""});
  const SpinSystem& spins = krv1.spins;
  for (int b = 1; b <= spins.spin_count + 1; ++b) {
    console.write_line("Sub-block for Fz = " + general_form(spins.block_fz[b - 1]));
    write_sub_block(spins, krv1.data_set_name, b);
  }

  console.write_lines({"", "Hamiltonian stored.  Now storing other useful information.", ""});
  write_info(spins, krv1.data_set_name);
  console.write_line("This routine completed.");
  krv1.pause();
}

// ---- HD -------------------------------------------------------------------------------------

namespace {

/// One page of the stored matrix, indexed from 1 like the functions of the sub-block, then the
/// pause.
void show_columns(Krv1& krv1, const BlockMatrix& a, const MatrixPage& page) {
  const auto function_label = [&](int r) { return masked_form(" ###", page.first_function + r - 1); };
  write_matrix_page(krv1, page, function_label, [&](int r, int c) { return a[r][c]; });
  krv1.pause();
}

}  // namespace

void display_hamiltonian(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Routine to display Hamiltonian.  Note that this is destroyed after 'XC' has",
      " been executed.",
      "",
  });
  if (!plain_question(console, "Has the Hamiltonian been generated? ")) return;

  krv1.printed_output = printed_output_question(console, "Do you desire printed output?  ", true);
  if (krv1.printed_output == 1) {
    krv1.printer.write_lines({"", "The Hamiltonian sub-matrices:", ""});
  }

  const int sub_blocks = krv1.spins.spin_count + 1;
  console.clear_screen();
  console.write_lines({
      "",
      "This will be read out by sub-blocks with the diagonal elements followed by the",
      "off-diagonal elements.",
      "",
  });
  console.write_line("You have" + general_form(sub_blocks) + "sub-blocks numbered from 1 to" +
                     general_form(sub_blocks));
  console.write_line();
  krv1.pause();

  for (;;) {
    console.clear_screen();
    console.write_line();
    int b = ask_integer(console, "Enter sub-block # (exit with <Return>): ");
    while (b < 0 || b > sub_blocks) {
      console.beep();
      b = ask_integer(console, "Enter sub-block # (exit with <Return>): ");
    }
    if (b == 0) break;

    BlockMatrix a{};
    const int n = read_hamiltonian_block(sub_block_file(krv1.data_set_name, b), a, 0);
    const int first_function = sub_block_bounds(krv1.spins, b).first;
    for_each_column_page(n, [&](int first_column, int last_column) {
      show_columns(krv1, a,
                   MatrixPage{.sub_block = b,
                              .size = n,
                              .first_function = first_function,
                              .first_column = first_column,
                              .last_column = last_column,
                              .mask = "######.###"});
    });
  }

  console.write_lines({"", "Routine completed.", ""});
  krv1.pause();
}

}  // namespace krv::setup
