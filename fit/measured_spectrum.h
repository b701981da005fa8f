// measured_spectrum.h -- a measured 1D spectrum as krvfit reads it: a Bruker processed-data
//                        folder, a JCAMP-DX file or a two-column CSV file
//
// MeasuredSpectrum   the points: chemical shift (ppm) and intensity, highest shift first
// read_bruker()      `pdata/N` (holding `1r` and `procs`), or the experiment folder (its pdata/1)
// read_jcamp()       ##XYDATA=(X++(Y..Y)) in AFFN or the compressed forms SQZ, DIF and DUP
// read_csv()         `ppm,intensity` or `hz,intensity`
// read_spectrum()    whichever of the three the path is
//
// Each reader raises a Failure "PATH: reason" for a file or folder that is not what it claims.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace krv::fitting {

struct MeasuredSpectrum {
  std::vector<double> shift_ppm;  // strictly falling
  std::vector<double> intensity;  // one per point
  /// The spectrometer frequency the file gives (Bruker SF, JCAMP-DX .OBSERVE FREQUENCY), in MHz.
  std::optional<double> spectrometer_mhz;

  int point_count() const { return static_cast<int>(shift_ppm.size()); }
};

/// A Bruker processed-data folder: `path` holds `1r` and `procs`, or `path/pdata/1` does. The
/// procs values SI, SW_p (Hz), SF (MHz), OFFSET (ppm of point 0), BYTORDP (0 little-endian,
/// 1 big-endian), NC_proc and DTYPP (0: 32-bit integers times 2^NC_proc, 2: doubles) give point i
/// at OFFSET - i SW_p / (SF SI) ppm.
MeasuredSpectrum read_bruker(const std::filesystem::path& path);

/// A JCAMP-DX spectrum with ##XYDATA=(X++(Y..Y)), ordinates in AFFN or ASDF (SQZ, DIF, DUP, with
/// the DIF form's Y-check at the start of each line), times ##YFACTOR. The abscissa runs evenly
/// from ##FIRSTX to ##LASTX over ##NPOINTS; ##XUNITS=HZ is converted with ##.OBSERVE FREQUENCY,
/// or `fallback_mhz` where the file gives none.
MeasuredSpectrum read_jcamp(const std::filesystem::path& path, std::optional<double> fallback_mhz = {});

/// A CSV file with the header `ppm,intensity` or `hz,intensity`, then one point per row; Hz
/// are converted with `spectrometer_mhz`.
MeasuredSpectrum read_csv(const std::filesystem::path& path, std::optional<double> spectrometer_mhz = {});

/// A folder is read as Bruker data, a file ending in .jdx, .dx or .jcamp as JCAMP-DX, and any
/// other file as CSV. `spectrometer_mhz` (the spin system's) converts Hz where the file holds none.
MeasuredSpectrum read_spectrum(const std::filesystem::path& path, std::optional<double> spectrometer_mhz = {});

// ---- pieces, also used by the tests ----------------------------------------------------------

/// One line of ##XYDATA=(X++(Y..Y)): its abscissa and ordinates, AFFN or ASDF.
struct XYDataLine {
  double x = 0;
  std::vector<double> y;
  bool ends_in_dif = false;  // the last ordinate came from a DIF value: the next line repeats it
};

/// Decodes one XYDATA line (AFFN, or ASDF: SQZ, DIF and DUP mixed). Raises a Failure (without the
/// file's name) on a character of neither form, a DUP without a value before it or a DIF that
/// starts the line.
XYDataLine decode_xydata_line(std::string_view text);

}  // namespace krv::fitting
