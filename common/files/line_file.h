// line_file.h -- the line file of a data set, data-set name + ".lin"
//
// Layout: for each transition three values, one per line in the general number form, lines
// ended by CR LF: the transition code, the frequency in Hz, the intensity. The file carries no
// count: every reader computes the transition count from the sub-block sizes.
//
// transition code   u + l/1000 for the transition joining state l (lower sub-block) and state u
//                   (the next sub-block), u > l; the fraction l/1000 is formed in single precision
//                   and widened before u is added, so its rounding shows in the trailing digits
//
// encode_transition_code()  u + l/1000 as KRV3 writes it
// decode_transition_code()  u and l back, in single precision
// transition_count()        the number of entries, from the sub-block sizes
// LineEntryOf<Real>, LineTableOf<Real>, read_line_file(), write_line_file()
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data_set.h"

namespace krv {

class DataReader;
class DataWriter;

/// 3003 entries: the transition count of seven spins, C(14,6).
inline constexpr int kMaxLines = 3003;

double encode_transition_code(int upper, int lower);

struct StatePair {
  int upper = 0;  // u, the larger state number
  int lower = 0;  // l
};

/// u is the integer part of the code (the largest integer not above it); l is the integer part of
/// 1000 × (code − u) + 0.1, formed in single precision: the 0.1 absorbs the representation error of
/// the fraction (7.0119999 gives 7 and 12).
/// A code whose integer part lies beyond the 16-bit range is refused (Failure).
StatePair decode_transition_code(float code);

/// NL = the sum over k = 1..N of S(k)·S(k−1), each product and sum formed in single precision and
/// rounded to a 16-bit integer after each step. Sizes are S(0)..S(N).
std::int16_t transition_count(std::span<const float> sizes);

template <typename Real>
struct LineEntryOf {
  Real code = 0;
  Real frequency = 0;  // Hz
  Real intensity = 0;
};
using SingleLineEntry = LineEntryOf<float>;
using LineEntry = LineEntryOf<double>;

/// The entries and the sum of their intensities (formed as they are read, in the table's
/// precision).
template <typename Real>
struct LineTableOf {
  std::vector<LineEntryOf<Real>> entries;
  Real intensity_sum = 0;
};
using SingleLineTable = LineTableOf<float>;
using LineTable = LineTableOf<double>;

/// Reads `count` entries (at most 3003; more is refused) into a fresh table, in single precision
/// (the listing and plotting programs) unless double is asked for (the export program, which
/// keeps every digit the file holds). A file shorter than the count, a value beyond the range of
/// the target precision, or a sum of intensities beyond it, is refused through a Failure.
template <typename Real = float>
LineTableOf<Real> read_line_file(const std::string& file_name, int count);
/// The same from a file already opened (its first window read) by `in`, for a program that shows
/// the file's name between opening and reading it.
template <typename Real = float>
LineTableOf<Real> read_line_file(DataReader& in, int count);

/// Appends one entry to a line file being written: the code, the frequency, the intensity, each
/// in the double form.
void write_line_entry(DataWriter& out, const LineEntry& entry);

/// Replaces the file whole by the entries, each single-precision value widened to double and
/// written in the double form (so 0.1f is written as the double text of about 0.1000000015).
void write_line_file(const std::string& file_name, std::span<const SingleLineEntry> entries);

}  // namespace krv
