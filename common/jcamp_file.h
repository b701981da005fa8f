// jcamp_file.h -- a calculated spectrum as the text of a JCAMP-DX 5.01 NMR spectrum file
//
// JcampSpectrum   what the file says: title, origin, spectrometer, nucleus, linewidth, the ordinates
// jcamp_text()    the labels, then the ordinates as integers in X++(Y..Y) lines, CR LF line ends
#pragma once

#include <span>
#include <string>

#include "lineshape.h"

namespace krv {

struct JcampSpectrum {
  std::string title;
  std::string origin;          // the program that wrote it
  double spectrometer_mhz = 0;
  std::string nucleus = "1H";  // mass number and element symbol
  double linewidth_hz = 0;     // full width at half height of every line
  FrequencyGrid grid;
  std::span<const double> ordinates;  // one per grid point, highest frequency first
};

/// The JCAMP-DX 5.01 NMR spectrum: its labels, then the ordinates as integers scaled by YFACTOR,
/// up to 80 characters a line, each line led by the abscissa of its first ordinate in XFACTOR
/// units (X++(Y..Y)), lines ended by CR LF.
std::string jcamp_text(const JcampSpectrum& spectrum);

}  // namespace krv
