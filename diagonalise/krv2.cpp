// krv2.cpp -- the program flow of KRV2 and its error trap
#include "krv2.h"

#include <array>
#include <cstdint>
#include <string>

#include "data_file.h"
#include "data_set.h"
#include "eigen.h"
#include "failure.h"
#include "number_form.h"
#include "command_loop.h"

namespace krv::diagonalise {

namespace {

/// The info file as KRV2 uses it: the spin count and the Fz of each sub-block.
struct BlockInfo {
  int spin_count = 0;
  /// fz[k] is the total Fz of sub-block k = 1..N+1.
  std::array<double, kMaxSpins + 2> fz{};
};

/// Reads N, the function count, the N+1 sub-block sizes and the N+1 Fz values.
BlockInfo read_info(const std::string& data_set) {
  const std::string name = info_file(data_set);
  DataReader in(name);
  BlockInfo info;
  info.spin_count = in.read_integer();
  if (info.spin_count < 1 || info.spin_count > kMaxSpins) {
    throw Failure(name + ": spin count " + std::to_string(info.spin_count) + " outside 1.." +
                  std::to_string(kMaxSpins));
  }
  in.read_integer();  // the function count: each sub-block file states its own size
  for (int k = 0; k <= info.spin_count; ++k) in.read_number();  // the sub-block sizes, likewise
  for (int k = 1; k <= info.spin_count + 1; ++k) info.fz[k] = in.read_number();
  return info;
}

/// Replaces the sub-block file by M, the eigenvalues, then the eigenvectors one after another.
void write_result(const std::string& name, int m, const eigen::BlockVector& d, const eigen::BlockMatrix& z) {
  DataWriter out{name};
  out.write_number(m);
  for (int i = 1; i <= m; ++i) out.write_number(d[i]);
  for (int j = 1; j <= m; ++j) {
    for (int i = 1; i <= m; ++i) out.write_number(z[i][j]);
  }
  out.commit();
}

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
  const BlockInfo info = read_info(krv2.data_set_name);

  // One sub-block at a time is held: read, solved, written. Sub-blocks 1 and N+1 have one
  // function, whose Hamiltonian content is already its result.
  eigen::BlockMatrix a;
  eigen::BlockVector d;
  eigen::BlockMatrix z;
  for (int k = 2; k <= info.spin_count; ++k) {
    console.clear_screen();
    console.write_line();
    console.write_line("Processing sub-block for Fz =" + general_form(info.fz[k]));
    const std::string name = sub_block_file(krv2.data_set_name, k);
    const int m = read_hamiltonian_block(name, a, 2);  // one-function sub-blocks are never solved
    eigen::solve(m, a, d, z, phi, console);
    console.write_lines({"", "Storing eigenvalues and eigenvectors for sub-block.", ""});
    write_result(name, m, d, z);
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
