// line_csv.h -- a line list as CSV text, every number in the shortest digits that read back to it
//
// CsvLine       one row: a line's frequency and intensity, and the two states it joins
// csv_text()    the header, then one row per line in the given order, CR LF line ends
#pragma once

#include <span>
#include <string>

namespace krv {

struct CsvLine {
  int upper = 0;  // state numbers, where the rows are transitions
  int lower = 0;
  double frequency_hz = 0;
  double intensity = 0;
};

/// Whether the rows name the states of their transitions.
enum class CsvStates { shown, left_out };

/// The header `line,upper,lower,frequency_hz,shift_ppm,intensity` (without `upper,lower` when the
/// states are left out), then one row per line in the given order, numbered from 1; shift_ppm is
/// the frequency over the spectrometer frequency; lines ended by CR LF.
std::string csv_text(std::span<const CsvLine> lines, double spectrometer_mhz, CsvStates states = CsvStates::shown);

}  // namespace krv
