// jcamp_file.h -- a calculated spectrum as the text of a JCAMP-DX 5.01 NMR spectrum file
//
// JcampHead         what every file says first: title, origin, spectrometer, nucleus
// JcampSpectrum     a spectrum: its linewidth, its grid and one ordinate per point
// jcamp_text()      its labels, then the ordinates as integers in X++(Y..Y) lines, CR LF line ends
// JcampPeaks        a peak table: one frequency and height per line
// jcamp_peak_text() its labels, then the (XY..XY) pairs one a line
#pragma once

#include <span>
#include <string>

#include "lineshape.h"

namespace krv {

struct JcampHead {
  std::string title;
  std::string origin;          // the program that wrote it
  double spectrometer_mhz = 0;
  std::string nucleus = "1H";  // mass number and element symbol
};

struct JcampSpectrum {
  JcampHead head;
  double linewidth_hz = 0;     // full width at half height of every line, the label $LINEWIDTH HZ
  FrequencyGrid grid;
  std::span<const double> ordinates;  // one per grid point, highest frequency first
};

/// The JCAMP-DX 5.01 NMR spectrum: its labels, then the ordinates as integers scaled by YFACTOR,
/// up to 80 characters a line, each line led by the abscissa of its first ordinate in XFACTOR
/// units (X++(Y..Y)), lines ended by CR LF.
/// The labels include the shift scale (.SHIFT REFERENCE: point 1 at FIRSTX in ppm), the largest
/// and smallest ordinate as the file holds them (MAXY, MINY) and OWNER=PUBLIC DOMAIN.
std::string jcamp_text(const JcampSpectrum& spectrum);

struct JcampPeaks {
  JcampHead head;
  std::span<const double> frequency_hz;  // the peaks in the order written
  std::span<const double> intensity;     // one height per peak
};

/// The JCAMP-DX 5.01 NMR peak table (##PEAK TABLE=(XY..XY)): each peak's frequency in Hz and its
/// height, one pair a line in the shortest digits that read back to them.
std::string jcamp_peak_text(const JcampPeaks& peaks);

}  // namespace krv
