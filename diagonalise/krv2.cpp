// krv2.cpp -- the program flow of KRV2 and its error trap
#include "krv2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "data_set.h"
#include "file_replacement.h"
#include "info_file.h"
#include "sub_block_file.h"
#include "eigen.h"
#include "solver_screen.h"
#include "failure.h"
#include "number_form.h"
#include "command_loop.h"

namespace krv::diagonalise {

namespace {

static_assert(std::is_same_v<eigen::BlockMatrix, BlockMatrix> && std::is_same_v<eigen::BlockVector, BlockVector>,
              "the solver works on the sub-block as the file module reads it");

void diagonalise_sub_blocks(ProgramState& krv2) {
  Console& console = krv2.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Now ready to diagonalize the sub-blocks of the Hamiltonian and to get the",
      " eigenvalues and eigenvectors.",
      "",
  });
  krv2.pause();

  console.clear_screen();
  console.write_lines({"", "Now reading in matrix coefficients to set up reading of sub-blocks.", ""});
  const double phi = eigen::golden_fraction();
  const InfoFile info = read_info_file<double>(info_file(krv2.data_set_name));
  const int n = info.spin_count;

  // One sub-block at a time is held: read, solved, written. Sub-blocks 1 and N+1 have one
  // function, whose Hamiltonian content is already its result. A sub-block file that already
  // holds eigenvectors (a second XC without HA) is refused before anything is rewritten.
  eigen::BlockMatrix a;
  eigen::BlockVector d;
  eigen::BlockMatrix z;
  // A console that discards its text gets no listener: nothing is formatted for it.
  SolverScreen screen(console);
  eigen::SolverListener* const listener = console.discards_output() ? nullptr : &screen;
  for (int k = 2; k <= n; ++k) {
    console.clear_screen();
    console.write_line();
    console.write_line("Processing sub-block for Fz =" + general_form(info.block_fz[k - 1]));
    const std::string name = sub_block_file(krv2.data_set_name, k);
    const int m = read_hamiltonian_block(name, a, 2, ResultContent::refuse);  // one-function sub-blocks are never solved
    eigen::solve(m, a, d, z, phi, listener);
    console.write_lines({"", "Storing eigenvalues and eigenvectors for sub-block.", ""});
    const OnlyIfUnchangedSinceRead unchanged(name);  // not a newer HA's sub-block, which would be lost
    write_result_block(name, m, d, z);
  }

  console.write_lines({"", "Storage of eigenvalues and eigenvectors completed.", ""});
  krv2.pause();
}

constexpr std::string_view kTrapText[] = {
    "Error encountered!  Cannot continue.  Will return to main I/O routine.",
    "Be sure that required files exist.",
};

}  // namespace

void run_krv2(Console& console, Handover values, const Transfer& transfer) {
  ProgramState krv2(kProgramName, console, transfer, std::move(values));
  krv2.empty_line_after_pause = true;  // KRV2's pauses end with one more empty line
  run_straight_through(krv2, {kTrapText}, [&] { diagonalise_sub_blocks(krv2); }, "krv3");
}

}  // namespace krv::diagonalise
