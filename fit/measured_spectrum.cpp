// measured_spectrum.cpp -- the three readers of a measured spectrum
#include "measured_spectrum.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace krv::fitting {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored, which the size check on `1r` depends on. The text
// readers therefore meet carriage returns themselves and drop them.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw file_failure(path.string(), errno);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the Failure instead of throwing it, so that each caller writes the throw and the
// compiler sees the path end there.
Failure spectrum_failure(const fs::path& path, std::string_view reason) {
  return Failure(path.string() + ": " + std::string(reason));
}

// The result is a view into the caller's text and lives no longer than that text. The casts to
// unsigned char are needed because isspace is undefined for negative char values.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

/// The whole of `text` as one number, or nothing.
std::optional<double> number_of(std::string_view text) {
  text = trimmed(text);
  // from_chars takes a leading minus but no plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left over after the number, as in "12x", fails the end test. from_chars also reads "inf"
  // and "nan", which isfinite turns away, so callers only ever get finite values.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return {};
  return value;
}

/// A label as JCAMP-DX compares them: upper case, without blanks, dashes, slashes and underscores.
std::string label_key(std::string_view label) {
  std::string key;
  for (const char c : label) {
    // Dots and brackets stay, so ".OBSERVE FREQUENCY" becomes ".OBSERVEFREQUENCY" and
    // "(X++(Y..Y))" still compares as written. Labels looked up later must be spelled in this
    // reduced form.
    if (c == ' ' || c == '\t' || c == '-' || c == '/' || c == '_') continue;
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

/// Points in rising shift are turned round: the fit and the regions expect the highest first.
void put_highest_first(MeasuredSpectrum& spectrum, const fs::path& path) {
  auto& x = spectrum.shift_ppm;
  if (x.size() < 2) throw spectrum_failure(path, "a spectrum needs at least 2 points");
  // Shift and intensity are reversed together, or the points would lose their intensities.
  if (x.front() < x.back()) {
    std::reverse(x.begin(), x.end());
    std::reverse(spectrum.intensity.begin(), spectrum.intensity.end());
  }
  // Run after the turn, so one test serves both directions. Two equal neighbours fail it as well,
  // since the shifts must fall strictly.
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (!(x[i] < x[i - 1])) throw spectrum_failure(path, "its abscissa is not strictly monotonic");
  }
}

// ---- Bruker ----------------------------------------------------------------------------------

/// The ##$NAME= values of a procs file.
std::map<std::string, std::string> procs_values(const fs::path& path) {
  std::map<std::string, std::string> values;
  std::istringstream lines(file_text(path));
  std::string line;
  while (std::getline(lines, line)) {
    // A prefix test: rfind from position 0 can only match at the start. "##$SI= 32768" gives the
    // key "SI" and the value "32768"; a name that comes twice keeps its last value.
    if (line.rfind("##$", 0) != 0) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    values[line.substr(3, equals - 3)] = std::string(trimmed(std::string_view(line).substr(equals + 1)));
  }
  return values;
}

// A missing name and an unreadable value are both failures here; callers that allow a default test
// for the name first.
double procs_number(const std::map<std::string, std::string>& values, const std::string& name, const fs::path& path) {
  const auto found = values.find(name);
  if (found == values.end()) throw spectrum_failure(path, "no ##$" + name + " in procs");
  const auto value = number_of(found->second);
  if (!value) throw spectrum_failure(path, "##$" + name + " is not a number: " + found->second);
  return *value;
}

// T must be 4 or 8 bytes wide. The copy through memcpy avoids reading a T at an address that may
// not be aligned for it, and the bytes are swapped only where the file's order differs from the
// machine's.
template <typename T>
T from_bytes(const char* bytes, bool big_endian) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  if (big_endian != (std::endian::native == std::endian::big)) {
    if constexpr (sizeof(T) == 4) {
      value = std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
    } else {
      value = std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(value)));
    }
  }
  return value;
}

// ---- JCAMP-DX ASDF -----------------------------------------------------------------------------

enum class Token { sqz, dif, dup };

/// The pseudo-digit `c` of ASDF: its kind and digit value, or nothing for any other character.
std::optional<std::pair<Token, int>> pseudo_digit(char c) {
  // The character carries the sign and the leading digit of a number whose other digits follow in
  // plain form: 'A' then "5" is 15, 'a' then "5" is -15. DUP has no negative or zero form; its
  // digits run from S for 1 to Z for 8, with lower-case s for 9.
  if (c == '@') return std::pair{Token::sqz, 0};
  if (c >= 'A' && c <= 'I') return std::pair{Token::sqz, c - 'A' + 1};
  if (c >= 'a' && c <= 'i') return std::pair{Token::sqz, -(c - 'a' + 1)};
  if (c == '%') return std::pair{Token::dif, 0};
  if (c >= 'J' && c <= 'R') return std::pair{Token::dif, c - 'J' + 1};
  if (c >= 'j' && c <= 'r') return std::pair{Token::dif, -(c - 'j' + 1)};
  if (c >= 'S' && c <= 'Z') return std::pair{Token::dup, c - 'S' + 1};
  if (c == 's') return std::pair{Token::dup, 9};
  return {};
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r'; }

/// Digits (and one decimal point) from `i` on, appended to `digits`.
void take_digits(std::string_view text, std::size_t& i, std::string& digits) {
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) digits += text[i++];
}

/// True where an AFFN exponent may be read: ASDF lines use E and e as SQZ digits.
bool holds_asdf(std::string_view text) {
  // E and e prove nothing, because they can also be an exponent. Any other pseudo-digit settles
  // that the line is ASDF.
  return std::any_of(text.begin(), text.end(), [](char c) { return c != 'E' && c != 'e' && pseudo_digit(c); });
}

// Reads the line from left to right into one list, the abscissa first, so an ordinate exists only
// once the list holds two values. For example "100A5J2T" gives x 100, then A5 is the ordinate 15,
// J2 adds 12 for 27, and T, a count of 2, repeats that step once for 39; the line ends in DIF.
XYDataLine decode_line(std::string_view text, bool affn_exponents) {
  XYDataLine line;
  std::vector<double> values;  // the abscissa first
  std::optional<double> last_difference;  // of the last DIF value, for a DUP after it
  bool last_dif = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_separator(c)) {
      ++i;
      continue;
    }
    // A sign starts a new number even without a separator, since take_digits stops at it: "10-5"
    // is 10 and then -5.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') {
      std::string digits(1, c);
      ++i;
      take_digits(text, i, digits);
      // The exponent is consumed only if a digit follows the E and its optional sign. Otherwise
      // `i` stays on the E, which the next round reads as an SQZ digit.
      if (affn_exponents && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
          take_digits(text, j, exponent);
          digits += exponent;
          i = j;
        }
      }
      const auto value = number_of(digits);
      if (!value) throw Failure("not a number in XYDATA: " + digits);
      values.push_back(*value);
      // A plain number is an absolute value, so a DUP after it repeats the value and not an
      // earlier difference.
      last_dif = false;
      continue;
    }
    const auto pseudo = pseudo_digit(c);
    if (!pseudo) throw Failure(std::string("a character of neither AFFN nor ASDF in XYDATA: '") + c + "'");
    // The pseudo-digit's own digit goes in front of the plain ones, and the sign is put back after
    // the conversion.
    std::string digits = std::to_string(std::abs(pseudo->second));
    ++i;
    take_digits(text, i, digits);
    const double magnitude = *number_of(digits);
    const double value = pseudo->second < 0 ? -magnitude : magnitude;
    switch (pseudo->first) {
      case Token::sqz:
        values.push_back(value);
        last_dif = false;
        break;
      case Token::dif:
        // One value alone is only the abscissa, which a difference must not build on.
        if (values.size() < 2) throw Failure("a DIF value without an ordinate before it in XYDATA");
        values.push_back(values.back() + value);
        last_difference = value;
        last_dif = true;
        break;
      case Token::dup: {
        if (values.size() < 2) throw Failure("a DUP count without an ordinate before it in XYDATA");
        const long count = std::lround(magnitude);
        if (count < 1 || static_cast<double>(count) != magnitude) throw Failure("a DUP count that is not a whole number above 0");
        // The count includes the value already stored, so a count of 1 adds nothing and 3 adds
        // two. After a DIF the difference is repeated, so 15, 27 goes on to 39; after other values
        // the ordinate itself is. `last_dif` stays as it was, so a line ending in a DUP of a DIF
        // still calls for the Y-check.
        for (long k = 1; k < count; ++k) values.push_back(last_dif ? values.back() + *last_difference : values.back());
        break;
      }
    }
  }
  if (values.empty()) throw Failure("an XYDATA line without its abscissa");
  line.x = values.front();
  line.y.assign(values.begin() + 1, values.end());
  line.ends_in_dif = last_dif;
  return line;
}

}  // namespace

// A line with other pseudo-digits is decoded once, with E and e as SQZ digits. For the rest the
// exponent reading is tried first and the SQZ reading only if it fails: "1E5.3" is no number with
// an exponent, so it becomes x 1 and the ordinate 55.3. If both fail, the caller sees the second
// failure.
XYDataLine decode_xydata_line(std::string_view text) {
  if (holds_asdf(text)) return decode_line(text, false);
  // A line of only AFFN (with exponents) or of SQZ digits E and e alone.
  try {
    return decode_line(text, true);
  } catch (const Failure&) {
    return decode_line(text, false);
  }
}

MeasuredSpectrum read_bruker(const fs::path& path) {
  fs::path folder = path;
  if (!fs::is_directory(folder)) throw spectrum_failure(path, "not a folder of Bruker processed data");
  // Data in the folder itself win over those in pdata/1.
  if (!fs::exists(folder / "1r") && fs::is_directory(folder / "pdata" / "1")) folder = folder / "pdata" / "1";
  if (!fs::exists(folder / "1r") || !fs::exists(folder / "procs")) {
    throw spectrum_failure(path, "not Bruker processed data: no 1r and procs, here or in pdata/1");
  }
  const auto procs = procs_values(folder / "procs");
  const fs::path procs_path = folder / "procs";
  const double size = procs_number(procs, "SI", procs_path);
  const double width_hz = procs_number(procs, "SW_p", procs_path);
  const double frequency = procs_number(procs, "SF", procs_path);
  const double offset = procs_number(procs, "OFFSET", procs_path);
  // These three may be missing from procs and then count as 0: little-endian, no scaling, 32-bit
  // integers.
  const double byte_order = procs.count("BYTORDP") ? procs_number(procs, "BYTORDP", procs_path) : 0;
  const double exponent = procs.count("NC_proc") ? procs_number(procs, "NC_proc", procs_path) : 0;
  const double data_type = procs.count("DTYPP") ? procs_number(procs, "DTYPP", procs_path) : 0;
  // Checked before the value is cast to an integer and used to size the arrays; the upper limit is
  // 2^28 points.
  if (size < 2 || size != std::floor(size) || size > 1 << 28) throw spectrum_failure(procs_path, "##$SI is not a point count");
  // Both being above 0 makes the shift step positive, so the points come out highest first and
  // need no turning round here.
  if (!(width_hz > 0) || !(frequency > 0)) throw spectrum_failure(procs_path, "##$SW_p and ##$SF must be above 0");
  if (byte_order != 0 && byte_order != 1) throw spectrum_failure(procs_path, "##$BYTORDP is neither 0 nor 1");
  if (data_type != 0 && data_type != 2) throw spectrum_failure(procs_path, "##$DTYPP is neither 0 (integers) nor 2 (doubles)");

  const std::string bytes = file_text(folder / "1r");
  const std::size_t points = static_cast<std::size_t>(size);
  const std::size_t width = data_type == 2 ? 8 : 4;
  // The exact match keeps the reads below inside the buffer and shows up a file cut short or of
  // the other data type.
  if (bytes.size() != points * width) {
    throw spectrum_failure(folder / "1r", "holds " + std::to_string(bytes.size()) + " bytes, not the " +
                                              std::to_string(points * width) + " of ##$SI " + std::to_string(points) +
                                              (width == 8 ? " doubles" : " 32-bit integers"));
  }
  MeasuredSpectrum spectrum;
  spectrum.spectrometer_mhz = frequency;
  spectrum.shift_ppm.resize(points);
  spectrum.intensity.resize(points);
  // An exponent of -2 gives a factor of 0.25. It applies to integer data only; doubles are taken
  // as stored.
  const double factor = std::ldexp(1.0, static_cast<int>(exponent));
  // The width in ppm over the number of points, not over the gaps between them: 4000 Hz at 400 MHz
  // and 1000 points gives steps of 0.01 ppm.
  const double step_ppm = width_hz / (frequency * size);
  const bool big_endian = byte_order == 1;
  for (std::size_t i = 0; i < points; ++i) {
    spectrum.shift_ppm[i] = offset - static_cast<double>(i) * step_ppm;
    spectrum.intensity[i] = width == 8 ? from_bytes<double>(&bytes[i * 8], big_endian)
                                       : from_bytes<std::int32_t>(&bytes[i * 4], big_endian) * factor;
  }
  return spectrum;
}

// Works in two passes: the first gathers the labels and all ordinates, the second builds the
// points from them. The scaling labels can thus stand before or after the data. The abscissa at
// the start of each data line is decoded but not used; the shifts come from FIRSTX, LASTX and the
// number of ordinates.
MeasuredSpectrum read_jcamp(const fs::path& path, std::optional<double> fallback_mhz) {
  std::istringstream lines(file_text(path));
  std::map<std::string, std::string> labels;
  std::vector<double> y;
  std::string line;
  bool in_xydata = false;
  bool previous_dif = false;
  std::size_t line_number = 0;
  // Holds the line number by reference, so a message names the line being read when it is raised.
  auto fail = [&](std::string_view reason) {
    return spectrum_failure(path, "line " + std::to_string(line_number) + ": " + std::string(reason));
  };
  while (std::getline(lines, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comments go before anything else is looked at, so a label or number inside one has no
    // effect.
    const auto comment = line.find("$$");
    if (comment != std::string::npos) line.erase(comment);
    if (line.rfind("##", 0) == 0) {
      // Any label line ends the data table, even one without an equals sign.
      in_xydata = false;
      const auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = label_key(std::string_view(line).substr(2, equals - 2));
      const std::string value(trimmed(std::string_view(line).substr(equals + 1)));
      if (key == "XYDATA") {
        if (label_key(value) != "(X++(Y..Y))") throw fail("only ##XYDATA=(X++(Y..Y)) is read, not " + value);
        in_xydata = true;
        previous_dif = false;
      }
      // emplace keeps the first value of a label that comes again.
      labels.emplace(key, value);
      continue;
    }
    // Outside the table, lines without a label are skipped, such as the continuation of a long
    // text label.
    if (!in_xydata || trimmed(line).empty()) continue;
    XYDataLine decoded;
    try {
      decoded = decode_xydata_line(line);
    } catch (const Failure& failure) {
      throw fail(failure.what());
    }
    if (previous_dif) {
      // The DIF form repeats the last ordinate of a line as the first of the next: the Y-check.
      if (decoded.y.empty() || y.empty() || decoded.y.front() != y.back()) {
        throw fail("the Y-check value does not repeat the last ordinate of the line before");
      }
      decoded.y.erase(decoded.y.begin());
    }
    y.insert(y.end(), decoded.y.begin(), decoded.y.end());
    previous_dif = decoded.ends_in_dif;
  }
  if (!labels.count("XYDATA")) throw spectrum_failure(path, "not a JCAMP-DX spectrum: no ##XYDATA=(X++(Y..Y))");
  // The fallback stands in for a missing label only; a label that is there but unreadable is still
  // a failure.
  auto label_number = [&](const std::string& key, std::optional<double> fallback = {}) {
    const auto found = labels.find(key);
    if (found == labels.end()) {
      if (fallback) return *fallback;
      throw spectrum_failure(path, "no ##" + key + " label");
    }
    const auto value = number_of(found->second);
    if (!value) throw spectrum_failure(path, "##" + key + " is not a number: " + found->second);
    return *value;
  };
  const double first_x = label_number("FIRSTX");
  const double last_x = label_number("LASTX");
  const double points = label_number("NPOINTS");
  const double y_factor = label_number("YFACTOR", 1.0);
  // Lost or surplus ordinates would stretch the abscissa between FIRSTX and LASTX unnoticed, so
  // the counts must agree.
  if (points != static_cast<double>(y.size())) {
    throw spectrum_failure(path, "##NPOINTS says " + labels["NPOINTS"] + " points, XYDATA holds " + std::to_string(y.size()));
  }
  MeasuredSpectrum spectrum;
  if (labels.count(".OBSERVEFREQUENCY")) spectrum.spectrometer_mhz = label_number(".OBSERVEFREQUENCY");
  const std::string units = labels.count("XUNITS") ? label_key(labels["XUNITS"]) : "";
  double to_ppm = 1;
  if (units == "HZ") {
    // The file's own frequency goes before the caller's. Hz divided by MHz is ppm.
    const auto mhz = spectrum.spectrometer_mhz ? spectrum.spectrometer_mhz : fallback_mhz;
    if (!mhz || !(*mhz > 0)) throw spectrum_failure(path, "an abscissa in Hz without ##.OBSERVE FREQUENCY");
    to_ppm = 1 / *mhz;
  } else if (units != "PPM") {
    throw spectrum_failure(path, "##XUNITS must be HZ or PPM, not " + labels["XUNITS"]);
  }
  const std::size_t count = y.size();
  spectrum.shift_ppm.resize(count);
  spectrum.intensity.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Divides by the gaps, so both end points are met exactly: from 10 to 0 over 11 points the
    // step is 1. A single point has no gap and would divide by 0; put_highest_first then refuses
    // it.
    const double x = count == 1 ? first_x : first_x + (last_x - first_x) * static_cast<double>(i) / static_cast<double>(count - 1);
    spectrum.shift_ppm[i] = x * to_ppm;
    spectrum.intensity[i] = y[i] * y_factor;
  }
  put_highest_first(spectrum, path);
  return spectrum;
}

MeasuredSpectrum read_csv(const fs::path& path, std::optional<double> spectrometer_mhz) {
  std::istringstream lines(file_text(path));
  std::string line;
  std::size_t line_number = 0;
  // Empty until the header has been read, so it marks both whether the header was seen and which
  // unit it named.
  std::optional<bool> in_hz;
  MeasuredSpectrum spectrum;
  while (std::getline(lines, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trimmed(line).empty()) continue;
    const auto comma = line.find(',');
    // Without a comma the position is npos and `left` is the whole line.
    const auto left = trimmed(std::string_view(line).substr(0, comma));
    const auto right = comma == std::string::npos ? std::string_view() : trimmed(std::string_view(line).substr(comma + 1));
    if (!in_hz) {
      const std::string x_name = label_key(left), y_name = label_key(right);
      if (comma == std::string::npos || (x_name != "PPM" && x_name != "HZ") || y_name != "INTENSITY") {
        throw spectrum_failure(path, "not a spectrum: the first line must be ppm,intensity or hz,intensity");
      }
      in_hz = x_name == "HZ";
      // Checked at the header, so the division in the rows below always has a frequency above 0.
      if (*in_hz && !(spectrometer_mhz && *spectrometer_mhz > 0)) {
        throw spectrum_failure(path, "a spectrum in Hz needs the spectrometer frequency");
      }
      continue;
    }
    const auto x = number_of(left);
    const auto y = comma == std::string::npos ? std::nullopt : number_of(right);
    // A third column is refused too, because `right` runs to the end of the line and "1,2" is not
    // one number.
    if (!x || !y) throw spectrum_failure(path, "line " + std::to_string(line_number) + ": not two numbers: " + line);
    spectrum.shift_ppm.push_back(*in_hz ? *x / *spectrometer_mhz : *x);
    spectrum.intensity.push_back(*y);
  }
  // Reached when the file holds nothing but blank lines. A header without rows gets past this and
  // fails in put_highest_first.
  if (!in_hz) throw spectrum_failure(path, "an empty file, not a spectrum");
  put_highest_first(spectrum, path);
  return spectrum;
}

MeasuredSpectrum read_spectrum(const fs::path& path, std::optional<double> spectrometer_mhz) {
  if (!fs::exists(path)) throw file_failure(path.string(), ENOENT);
  if (fs::is_directory(path)) return read_bruker(path);
  std::string extension = path.extension().string();
  // Lower case first, so that ".JDX" is known as well.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".jdx" || extension == ".dx" || extension == ".jcamp") return read_jcamp(path, spectrometer_mhz);
  return read_csv(path, spectrometer_mhz);
}

}  // namespace krv::fitting
