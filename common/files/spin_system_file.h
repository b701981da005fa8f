// spin_system_file.h -- the spin-system file: one spin system as JSON, written by a chemist,
//                       read by the simulation program, read and written again by the fitter
//
// SpinSystemFile         what the file holds: spins, couplings, spectrometer, the spectrum's shape,
//                        and the fitter's fields (parameters held fixed or shared, fitted errors)
// read_spin_system()     one system from a JSON text, refused with the reason and its place
// spin_system_json()     the JSON text of a system, the example's layout
// spin_number()          a spin named by its label or by its number from 1
//
// Spins are counted from 0 here, from 1 in the file (a spin may be named by that number).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace krv {

/// A coupling as the file lists it: two different spins (from 0) and J in Hz.
struct ListedCoupling {
  int first = 0;
  int second = 0;
  double hz = 0;
};

struct SpinSystemFile {
  std::string name;                 // empty when the file gives none
  double spectrometer_mhz = 0;
  std::string nucleus = "1H";       // mass number and element symbol
  std::vector<std::string> labels;  // one per spin; empty where the file gives none
  std::vector<double> shift_ppm;    // one per spin
  std::vector<ListedCoupling> couplings;  // in the file's order; couplings not listed are 0
  double linewidth_hz = 0.5;        // full width at half height of every line
  std::optional<double> from_ppm;   // the spectrum's high end
  std::optional<double> to_ppm;     // its low end
  std::optional<int> points;

  // The fitter's fields, kept as the file gives them so that a fitted file reads back whole.
  std::vector<std::string> fix;                // parameters held at their start values
  std::vector<std::vector<std::string>> same;  // groups of parameters that share one value
  /// What a fit found: "scale", "errors", "correlation", "r_factor_percent", "rms_hz",
  /// "iterations", "converged", in the file's order; null when there are none.
  nlohmann::ordered_json fit_result;

  int spin_count() const { return static_cast<int>(shift_ppm.size()); }
  /// J(s,t) of the listed couplings, n x n row by row, both halves set, 0 where none is listed.
  std::vector<double> coupling_matrix() const;
};

/// The most spins a file may hold: every basis function is a bit pattern of 64 bits, and far
/// fewer fit in any memory (the simulation program says how many).
inline constexpr int kMaxFileSpins = 64;

/// The largest magnitudes that are still a spin system: beyond them a number is a slip of the
/// keyboard or a unit mistaken (and would ruin the arithmetic's digits).
inline constexpr double kMaxSpectrometerMhz = 1e5;
inline constexpr double kMaxShiftPpm = 1e6;
inline constexpr double kMaxCouplingHz = 1e6;
inline constexpr double kMaxLinewidthHz = 1e6;

/// A spin system refused: the reason says what and where (a key's path, or the line and column
/// of a syntax error).
struct SpinSystemFailure : Failure {
  using Failure::Failure;
};

/// One spin system from `text` (one JSON object). Refused (SpinSystemFailure): a syntax error
/// (with its line and column), a key the format does not know, a missing or wrongly typed value,
/// a spin without a shift, two spins of one label, a coupling naming an unknown spin or a spin
/// with itself or a pair listed twice, a number that is not finite or beyond the magnitudes
/// above, no spins or more than kMaxFileSpins.
SpinSystemFile read_spin_system(std::string_view text);

/// The system as a JSON text, keys in the order of the format's description, the fitter's
/// fields where they are set, ending with a line end; read_spin_system() reads it back to the
/// same system.
std::string spin_system_json(const SpinSystemFile& system);

/// The spin (from 0) that `reference` names: a label of the system, or a number from 1.
/// Refused (SpinSystemFailure) when it names none.
int spin_number(const SpinSystemFile& system, const nlohmann::ordered_json& reference);

}  // namespace krv
