// krv3.cpp -- the program flow of KRV3, the transition calculation and its error trap
#include "krv3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data_file.h"
#include "data_set.h"
#include "line_file.h"
#include "parameter_file.h"
#include "sub_block_file.h"
#include "failure.h"
#include "number_form.h"
#include "command_loop.h"
#include "transitions.h"

namespace krv::transitions {

namespace {

/// What KRV3 keeps of the parameter file. Tables are indexed from 1 as functions and spins are
/// counted; the sub-block sizes from 0 (index b-1 is sub-block b).
struct SpinSystem {
  std::int16_t spin_count = 0;      // N
  std::int16_t function_count = 0;  // NF = 2^N
  /// Value of spin s in basis function f: positive for alpha, negative for beta.
  std::array<std::array<double, kMaxSpins + 1>, kMaxFunctions + 1> basis{};
  std::array<double, kMaxSpins + 1> block_size{};

  /// Size of sub-block b as the parameter file gives it.
  double size_of(int b) const { return block_size[b - 1]; }
  /// Total Fz of sub-block b; shown on the console only.
  double fz_of(int b) const { return spin_count / 2.0 - (b - 1); }
};

using SubBlock = SubBlockResult;

/// What KRV3 needs of the parameter file: N, the basis table and the N+1 sub-block sizes (the
/// frequency, shifts and couplings are in the eigenvalues already).
SpinSystem load_parameters(const std::string& name) {
  const ParameterSet file = read_parameters(name);
  SpinSystem spins;
  spins.spin_count = file.spin_count;
  spins.function_count = calculation::function_count_of(file.spin_count);
  spins.basis = file.basis;
  spins.block_size = file.block_size;  // checked by the reader: whole sizes adding up to NF
  return spins;
}

/// The lowering map of a sub-block pair from the basis table: basis function first_lower + a and
/// first_upper + b (a, b from 0) are compared spin by spin, stopping at the second difference.
/// Functions of neighbouring sub-blocks differ in at least one spin, so at most one difference
/// means exactly one spin flip.
calculation::LoweringMap connections_of(const SpinSystem& spins, int first_lower, int size_lower, int first_upper,
                                        int size_upper) {
  return calculation::lowering_map(size_lower, size_upper, [&](int a, int b) {
    const auto& function_a = spins.basis[first_lower + a];
    const auto& function_b = spins.basis[first_upper + b];
    int differences = 0;
    for (int s = 1; s <= spins.spin_count && differences <= 1; ++s) {
      if (function_a[s] != function_b[s]) ++differences;
    }
    return differences <= 1;
  });
}

/// Running totals shown at the end.
struct Totals {
  double intensity = 0;
  std::int16_t transition_count = 0;
};

/// The eigenvectors of a sub-block as read from its file, from component 1 of vector 1 on.
calculation::VectorsView vectors_of(const SubBlock& block) {
  return {&block.vector[1][1], block.vector[1].size(), block.size};
}

/// Every transition from a state of `lower` (sub-block k-1, states from first_lower) to a state of
/// `upper` (sub-block k, states from first_upper), appended to the line file's entries.
void write_pair(const SubBlock& lower, double first_lower, const SubBlock& upper, double first_upper,
                const calculation::LoweringMap& connections, double intensity_scale, DataWriter& lines,
                Totals& totals) {
  const std::vector<double> moments = calculation::transition_moments(vectors_of(lower), vectors_of(upper), connections);
  for (int i = 1; i <= lower.size; ++i) {
    const double l = first_lower + i - 1;
    for (int j = 1; j <= upper.size; ++j) {
      const double u = first_upper + j - 1;
      LineEntry entry;
      entry.code = encode_transition_code(static_cast<int>(u), static_cast<int>(l));
      entry.frequency = checked(lower.energy[i] - upper.energy[j], "transition frequency");
      entry.intensity = calculation::intensity_of(
          moments[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(upper.size) + static_cast<std::size_t>(j - 1)],
          intensity_scale);
      write_line_entry(lines, entry);
      totals.intensity = checked(totals.intensity + entry.intensity, "total of intensities");
    }
  }
}

/// The program from its start-up screen up to the hand-over: the line file and the two screens.
void calculate_transitions(ProgramState& krv3) {
  Console& console = krv3.console;
  const std::string& data_set = krv3.data_set_name;
  console.set_colours(14, 4);
  console.clear_screen();

  const std::string parameters = parameter_file(data_set);
  console.write_line();
  console.write_line("Loading file:  " + parameters);
  console.write_line();
  const SpinSystem spins = load_parameters(parameters);
  const int n = spins.spin_count;
  const double intensity_scale = calculation::intensity_scale_of(n);
  console.write_line("File now loaded.");
  console.write_line();

  // The entries go to a temporary file until the last sub-block pair is done, which then
  // replaces the line file whole, so that a run which fails leaves the previous line file as it
  // was.
  const std::string lines_name = line_file(data_set);
  console.write_line();
  console.write_line("Setting up file " + lines_name);
  console.write_line();
  DataWriter lines{lines_name};

  Totals totals;
  // Two sub-blocks are held, the lower and the upper one of the pair; each step the upper one
  // becomes the lower one, and the next is read in place of the old lower one.
  std::array<SubBlock, 2> held;
  SubBlock* lower = &held[0];
  SubBlock* upper = &held[1];
  *upper = read_result_block<double>(sub_block_file(data_set, 1), static_cast<int>(spins.size_of(1)));
  // Running bounds of the state numbers of the current sub-block.
  double first_lower = 1;
  double first_upper = 1;
  double last_upper = 1;

  for (int k = 2; k <= n + 1; ++k) {
    std::swap(lower, upper);
    *upper = read_result_block<double>(sub_block_file(data_set, k), static_cast<int>(spins.size_of(k)));

    const auto count = static_cast<std::int16_t>(std::lround(spins.size_of(k - 1) * spins.size_of(k)));
    totals.transition_count = static_cast<std::int16_t>(totals.transition_count + count);
    console.write_line("Calc:  Fz =" + general_form(spins.fz_of(k)) + "to Fz =" + general_form(spins.fz_of(k - 1)) +
                       "(" + general_form(count) + "TRANSITIONS).");

    first_lower = first_upper;
    first_upper = last_upper + 1;
    last_upper = last_upper + spins.size_of(k);

    const calculation::LoweringMap connections =
        connections_of(spins, static_cast<int>(first_lower), lower->size, static_cast<int>(first_upper), upper->size);
    write_pair(*lower, first_lower, *upper, first_upper, connections, intensity_scale, lines, totals);
  }
  lines.commit();

  console.write_line();
  console.write_line("Total of intensities: " + general_form(totals.intensity));
  console.write_line(general_form(totals.transition_count) + "transitions calculated and listed.");
  console.write_lines({"", "Calculation of frequencies and intensities finished.", ""});
  krv3.pause();

  console.clear_screen();
  console.write_lines({"", "The following files are saved:", ""});
  const auto list_file = [&console](const std::string& name) {
    console.move_to_column(5);
    console.write_line(name);
  };
  list_file(parameters);
  list_file(info_file(data_set));
  list_file(lines_name);
  for (int b = 1; b <= n + 1; ++b) list_file(sub_block_file(data_set, b));
  console.write_line();
  console.write_line("Ready to exit to final display routines.");
  krv3.pause();
}

constexpr std::string_view kTrapText[] = {"Error encountered!  Can't continue.  Will return to main I/O routine."};

}  // namespace

void run_krv3(Console& console, const Handover& values, const Transfer& transfer) {
  ProgramState krv3(kProgramName, console, transfer, values);
  run_straight_through(krv3, {kTrapText}, [&] { calculate_transitions(krv3); }, "krv4");
}

}  // namespace krv::transitions
