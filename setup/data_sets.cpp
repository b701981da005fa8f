// data_sets.cpp -- XS and XR: the spin system saved to and read back from its parameter file
// (its layout is described at parameter_file.h)
#include <optional>
#include <string>
#include <string_view>

#include "basis.h"
#include "data_set.h"
#include "data_set_question.h"
#include "parameter_file.h"
#include "failure.h"
#include "hamiltonian.h"
#include "krv1.h"
#include "number_form.h"

namespace krv::setup {

// ---- XS -------------------------------------------------------------------------------------

namespace {

/// Puts each spin's shift in Hz on the coupling matrix's diagonal and writes the parameter file.
void write_parameters(SpinSystem& spins, const std::string& file_name) {
  const int n = spins.spin_count;
  ParameterSet set;
  set.spin_count = spins.spin_count;
  set.spectrometer_mhz = spins.spectrometer_mhz;
  for (int i = 1; i <= n; ++i) {
    spins.coupling_hz[i][i] = shift_hz(spins.shift_ppm[i], spins.spectrometer_mhz);
    set.shift_ppm[i] = spins.shift_ppm[i];
    set.shift_hz[i] = spins.coupling_hz[i][i];
    for (int j = i + 1; j <= n; ++j) set.coupling_hz[i][j] = spins.coupling_hz[i][j];
  }
  set.basis = spins.basis;
  set.block_size = spins.block_size;
  write_parameter_file(file_name, set);
}

}  // namespace

void save_data_set(Krv1& krv1) {
  if (krv1.spins.spin_count == 0) enter_spin_count(krv1);
  if (krv1.spins.spectrometer_mhz == 0) enter_frequency(krv1);

  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Ready to save parameters and basis functions on disk.", ""});
  krv1.data_set_name = ask_data_set_name(console, "Enter data set name:  ");
  const std::string file_name = parameter_file(krv1.data_set_name);
  console.write_line("Data saved in file:  " + file_name);

  write_parameters(krv1.spins, file_name);

  console.write_lines({"", "Spectral parameters and basis functions saved.", ""});
  console.write_line("Data set name:  " + krv1.data_set_name);
  console.write_line("Data file name: " + file_name);
  krv1.pause();
}

// ---- is the spin system stored? -------------------------------------------------------------

namespace {

/// A value of the file is the one held when it is the same, or the one the file would hold if
/// the value were written now (the file keeps 16 digits, a double may need 17).
bool stored_as(double held, double in_file) {
  if (held == in_file) return true;
  const std::string form = general_form(held);
  std::string_view text = form;
  text = text.substr(text.find_first_not_of(' '));
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  const std::optional<double> written = parse_number(text);
  return written && *written == in_file;
}

/// The spin system as HA takes it (the shifts in Hz from the coupling matrix's diagonal) against
/// the parameter file's content, value by value.
bool same_spin_system(const SpinSystem& spins, const ParameterSet& file) {
  const int n = spins.spin_count;
  if (file.spin_count != n || !stored_as(spins.spectrometer_mhz, file.spectrometer_mhz)) return false;
  for (int i = 1; i <= n; ++i) {
    if (!stored_as(spins.shift_ppm[i], file.shift_ppm[i]) || !stored_as(spins.coupling_hz[i][i], file.shift_hz[i])) {
      return false;
    }
    for (int j = i + 1; j <= n; ++j) {
      if (!stored_as(spins.coupling_hz[i][j], file.coupling_hz[i][j])) return false;
    }
  }
  for (int f = 1; f <= (1 << n); ++f) {
    for (int s = 1; s <= n; ++s) {
      if (!stored_as(spins.basis[f][s], file.basis[f][s])) return false;
    }
  }
  for (int k = 0; k <= n; ++k) {
    if (!stored_as(spins.block_size[k], file.block_size[k])) return false;
  }
  return true;
}

}  // namespace

bool spin_system_stored(const Krv1& krv1) {
  if (krv1.spins.spin_count < 1 || krv1.spins.spin_count > kMaxSpins) return false;
  try {
    return same_spin_system(krv1.spins, read_parameters(parameter_file(krv1.data_set_name)));
  } catch (const Failure&) {
    return false;  // no parameter file, or one that cannot be read: nothing is stored
  }
}

// ---- XR -------------------------------------------------------------------------------------

namespace {

/// The spin system of a parameter file, laid over `spins`: entries beyond the file's spin count
/// keep what they held. The file is read to its end before anything is handed back, so a file
/// that fails part-way leaves the spin system in memory as it was.
SpinSystem read_parameter_file(const std::string& file_name, SpinSystem spins) {
  const ParameterSet file = read_parameters(file_name);
  const int n = file.spin_count;
  spins.spin_count = file.spin_count;
  spins.function_count = static_cast<std::int16_t>(1 << n);
  spins.spectrometer_mhz = file.spectrometer_mhz;
  for (int i = 1; i <= n; ++i) {
    spins.shift_ppm[i] = file.shift_ppm[i];
    spins.coupling_hz[i][i] = file.shift_hz[i];
    for (int j = i + 1; j <= n; ++j) spins.coupling_hz[j][i] = spins.coupling_hz[i][j] = file.coupling_hz[i][j];
  }
  for (int f = 1; f <= spins.function_count; ++f) {
    for (int s = 1; s <= n; ++s) spins.basis[f][s] = file.basis[f][s];
  }
  for (int k = 0; k <= n; ++k) spins.block_size[k] = file.block_size[k];
  // The block sizes become the bounds of HA's sub-blocks in the basis table.
  for (int b = 1; b <= n + 1; ++b) sub_block_bounds(spins, b);
  compute_block_fz(spins);  // not stored: the block Fz values follow from the spin count
  return spins;
}

}  // namespace

void read_data_set(Krv1& krv1) {
  Console& console = krv1.console;
  console.clear_screen();
  console.write_lines({"", "Ready to ready in previously stored parameters and basis functions.", ""});
  // The name is the current one from here on, even when its file cannot be read.
  krv1.data_set_name = ask_data_set_name(console, "Enter data set name: ");
  const std::string file_name = parameter_file(krv1.data_set_name);
  krv1.spins = read_parameter_file(file_name, krv1.spins);

  console.write_lines({"", "Old data set now retrieved.", ""});
  console.write_line("Data set name:  " + krv1.data_set_name);
  console.write_line("Data file name:  " + file_name);
  krv1.pause();
}

}  // namespace krv::setup
