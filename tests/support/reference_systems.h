// reference_systems.h -- named spin systems for the tests, worked out independently of the suite
//
// ReferenceSystem        shifts and couplings of a spin system, in Hz
// one_spin() .. seven_strongly_coupled()  the named systems; reference_systems() lists them all
// uncoupled(), ab_quartet()  the families the closed-form tests run through
// sub_block_patterns()   the basis functions in the order KRV1 generates them
// hamiltonian_block()    one sub-block of the spin Hamiltonian: the tests' one Hamiltonian builder
// jacobi()               eigenvalues and eigenvectors by Jacobi rotations: the tests' one solver,
//                        independent of the suite's own
// reference_spectrum()   every transition with its frequency and intensity, in line-file order
// write_hamiltonian_data_set(), write_diagonalised_data_set(), write_data_set()
//                        a data set as HA, KRV2 or KRV3 leaves it, through the file modules
// read_line_entries()    a line file in double precision, entry by entry
// expect_reference_spectrum()  a line file against the reference spectrum
#pragma once

#include <string>
#include <vector>

#include "data_set.h"
#include "info_file.h"
#include "line_file.h"
#include "parameter_file.h"

namespace krv::test {

/// A coupling J(s,t) in Hz, spins counted from 1.
struct Coupling {
  int s = 0;
  int t = 0;
  double hz = 0;
};

/// A spin system as the tests name it. The shifts are in Hz; the spectrometer frequency gives
/// them in ppm where a program asks for ppm.
struct ReferenceSystem {
  std::string name;
  double spectrometer_mhz = 100;
  std::vector<double> shift_hz;     // spin 1 first
  std::vector<Coupling> couplings;  // a pair not listed is not coupled

  int spins() const { return static_cast<int>(shift_hz.size()); }
  double shift_ppm(int s) const { return shift_hz[s - 1] / spectrometer_mhz; }
  double coupling(int s, int t) const;
};

// ---- the named systems ------------------------------------------------------------------------

/// One spin at 2.5 ppm.
ReferenceSystem one_spin();
/// 1 and 2 ppm, J = 7 Hz.
ReferenceSystem ab();
/// A at 1.3 ppm, two equivalent B at 1 ppm, J(A,B) = 8 Hz.
ReferenceSystem ab2();
/// A and B 10 Hz apart and coupled by 12 Hz, X 2.4 ppm away; J(A,X) and J(B,X) of opposite sign.
ReferenceSystem abx();
/// Two equivalent A at 1 ppm, two equivalent B at 1.3 ppm, J(A,B) = 7 Hz.
ReferenceSystem a2b2();
/// Seven spins 4 to 9 Hz apart, every pair coupled, from 11 Hz between neighbours down to
/// -4 Hz between the first and the last: no eigenvector is a basis function.
ReferenceSystem seven_strongly_coupled();

/// All of the above, smallest first.
std::vector<ReferenceSystem> reference_systems();

/// Spins at the given shifts, no coupling.
ReferenceSystem uncoupled(const std::vector<double>& shift_hz);
/// Two spins at nu_a and nu_b Hz coupled by j Hz.
ReferenceSystem ab_quartet(double nu_a, double nu_b, double j);

// ---- basis, Hamiltonian, eigen-solver -------------------------------------------------------------

/// The basis functions of n spins as KRV1 generates them, sub-block by sub-block (b-1 beta spins
/// in sub-block b), inside a sub-block by the base-2 number of the spins: bit n-s set means spin s
/// is beta. [b-1] holds sub-block b.
std::vector<std::vector<unsigned>> sub_block_patterns(int n);

/// m(f,s) of a pattern: .5 for alpha, -.5 for beta.
double spin_z(unsigned pattern, int n, int s);

/// One sub-block of the Hamiltonian in Hz, both triangles filled, indexed from 1.
struct Block {
  int size = 0;
  BlockMatrix h{};
};

/// Sub-block b (1 .. N+1) of `system` in the generated basis: diagonal = sum of shift x Fz(s) +
/// sum of J x Fz(s) x Fz(t); J/2 between two functions that differ by one exchanged alpha-beta
/// pair; 0 elsewhere.
Block hamiltonian_block(const ReferenceSystem& system, int b);

/// Eigenvalues in non-increasing order and unit eigenvectors as the suite stores them:
/// vectors[i][j] is component i of eigenvector j.
struct Eigensystem {
  int size = 0;
  BlockVector values{};
  BlockMatrix vectors{};
};

/// Cyclic Jacobi rotations until the off-diagonal part is below 1e-16 of the matrix.
Eigensystem jacobi(const Block& block);

// ---- spectrum ---------------------------------------------------------------------------------------

/// One transition: state l of sub-block k-1 and state u of sub-block k, states numbered through
/// the sub-blocks in order; frequency E(l) - E(u) in Hz; intensity |<u|F-|l>|^2 / 2^(N-1), so that
/// a system's intensities add up to its spin count.
struct ReferenceLine {
  int lower = 0;
  int upper = 0;
  double frequency = 0;
  double intensity = 0;
};

/// Every transition between neighbouring sub-blocks, for k = 2 .. N+1 each l with each u, from
/// the eigenvectors jacobi() gives (the ones write_diagonalised_data_set() stores).
std::vector<ReferenceLine> reference_spectrum(const ReferenceSystem& system);

// ---- data sets --------------------------------------------------------------------------------------

/// The parameter file's content: shifts in ppm and Hz, couplings, generated basis, sub-block sizes.
ParameterSet parameter_set(const ReferenceSystem& system);
/// The info file's content.
InfoFile info_file_content(const ReferenceSystem& system);

/// The data set as HA leaves it: parameter file, info file, Hamiltonian content of every sub-block.
void write_hamiltonian_data_set(const std::string& name, const ReferenceSystem& system);

/// How the eigenvectors are stored: a sign is free, and KRV3 must not depend on it.
enum class VectorSigns { as_solved, even_vectors_negated };

/// The data set as KRV2 leaves it: parameter file, info file, and every sub-block of more than one
/// function replaced by its eigenvalues and eigenvectors from jacobi().
void write_diagonalised_data_set(const std::string& name, const ReferenceSystem& system,
                                 VectorSigns signs = VectorSigns::as_solved);

/// A calculated data set, as KRV3 leaves it: write_diagonalised_data_set() and the line file of
/// reference_spectrum(), each entry's transition code, frequency and intensity in double precision.
void write_data_set(const std::string& name, const ReferenceSystem& system);

/// Every entry of a line file, read in double precision until the file ends.
std::vector<LineEntryOf<double>> read_line_entries(const std::string& file_name);

/// Expects the entries of a line file to be reference_spectrum(system), entry by entry: the state
/// pair (decoded as the readers of the line file decode it), the frequency and the intensity to
/// 1e-9; and the intensities to add up to the spin count.
void expect_reference_spectrum(const std::vector<LineEntryOf<double>>& entries, const ReferenceSystem& system);

}  // namespace krv::test
