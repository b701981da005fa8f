// spectrum_options.h -- the command-line values of the programs that write spectra
//
// UsageFailure          a command line the program cannot follow (exit status 2)
// shown()               an argument as a failure line shows it
// linewidth_value(), points_value(), shift_value(), nucleus_value(), min_intensity_value()
//                       one option's value read and judged, refused naming the option
#pragma once

#include <string>
#include <string_view>

#include "failure.h"

namespace krv {

/// A command line the program cannot follow (an unknown option, a missing or bad value, nothing
/// to work on): reported like every Failure, with exit status 2.
struct UsageFailure : Failure {
  using Failure::Failure;
};

/// The most points a spectrum may have: 2^22, a JCAMP-DX file of about 50 MB.
inline constexpr int kMaxPoints = 4194304;

/// An argument as a failure line shows it: a control character (a line end typed into a quoted
/// argument) as "?", so that the report stays one line.
std::string shown(std::string_view argument);

/// Each reads the whole value of `option` or raises a UsageFailure naming the option and value.
/// A linewidth in Hz above 0 (2 / width finite too: the line shape is formed with it).
double linewidth_value(std::string_view option, std::string_view value);
/// A whole number of points from 2 to kMaxPoints.
int points_value(std::string_view option, std::string_view value);
/// A shift in ppm.
double shift_value(std::string_view option, std::string_view value);
/// A mass number of one to three digits and an element symbol (1H, 13C, 19F, 31P); a leading
/// "^", the JCAMP-DX way of writing a superscript, may stand before it and is dropped.
std::string nucleus_value(std::string_view option, std::string_view value);
/// A fraction of the strongest line's intensity, 0 or above and finite.
double min_intensity_value(std::string_view option, std::string_view value);

}  // namespace krv
