// spin_system_file.cpp -- the spin-system file read, judged and written
#include "spin_system_file.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "shortest_digits.h"
#include "spectrum_options.h"

namespace krv {

using Json = nlohmann::ordered_json;

// Turns the JSON text of a spin system into a SpinSystemFile and back. read_spin_system parses the
// text, refuses unknown keys, then checks and stores the values key by key; what it rejects ends
// in refuse(), which throws a SpinSystemFailure whose text names the place or key. The spins must
// be read before the couplings, because spin_number looks references up among the spins already
// stored. Spins count from 1 in the file and in messages but from 0 in memory. spin_system_json
// writes the same keys, and coupling_matrix spreads the coupling list into a full symmetric
// matrix.
std::vector<double> SpinSystemFile::coupling_matrix() const {
  const auto n = static_cast<std::size_t>(spin_count());
  std::vector<double> j(n * n, 0.0);
  for (const ListedCoupling& c : couplings) {
    // The matrix is stored row by row: with three spins, a coupling of spins 0 and 2 fills
    // elements 2 and 6. Pairs not listed keep 0.
    j[static_cast<std::size_t>(c.first) * n + c.second] = c.hz;
    j[static_cast<std::size_t>(c.second) * n + c.first] = c.hz;
  }
  return j;
}

namespace {

/// The keys of the format, top level and per spin.
constexpr std::string_view kSystemKeys[] = {
    "name", "spectrometer_mhz", "nucleus", "spins", "couplings_hz", "linewidth_hz", "from_ppm", "to_ppm", "points",
    "fix", "same"};
// Accepted at the top level beside the system keys; their values are carried along as JSON in
// fit_result rather than interpreted here.
constexpr std::string_view kFitResultKeys[] = {"scale", "errors", "correlation", "r_factor_percent", "rms_hz",
                                               "iterations", "converged"};
constexpr std::string_view kSpinKeys[] = {"label", "shift_ppm"};

template <std::size_t N>
bool one_of(const std::string& key, const std::string_view (&keys)[N]) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Being [[noreturn]], it may end a function that must return a value, as in parsed() and
// spin_number().
[[noreturn]] void refuse(const std::string& reason) { throw SpinSystemFailure(reason); }

// Dumping through JSON adds the quotes and escapes what needs it, so the result serves both in
// messages and as text of the written file.
std::string json_quoted(std::string_view text) { return Json(std::string(text)).dump(); }

/// "line L, column C" of the byte at offset `byte` (from 1, as the parser counts it).
std::string place_of(std::string_view text, std::size_t byte) {
  const std::size_t offset = std::min(byte == 0 ? 0 : byte - 1, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

/// The parser's own words for what it found, without its prefix and its place, which we give.
std::string syntax_reason(const nlohmann::json::parse_error& error) {
  const std::string what = error.what();
  const std::size_t syntax = what.find("syntax error");
  return syntax == std::string::npos ? what : what.substr(syntax);
}

Json parsed(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    refuse(place_of(text, error.byte) + ": JSON " + syntax_reason(error));
  } catch (const nlohmann::json::out_of_range& error) {
    // A number beyond the range of a double ("1e999"): the parser names it, but not its place.
    const std::string what = error.what();
    // The 8 below is the length of "parsing ": from "number overflow parsing '1e999'" only '1e999'
    // is kept. Without that word the whole message is shown.
    const std::size_t parsing = what.find("parsing ");
    refuse("a number that is not finite: " + (parsing == std::string::npos ? what : what.substr(parsing + 8)));
  }
}

/// A number of the file, finite and at most `largest` in magnitude.
double number_at(const Json& value, const std::string& path, double largest) {
  if (!value.is_number()) refuse(path + ": " + value.dump() + " is not a number");
  const double number = value.get<double>();
  if (!std::isfinite(number)) refuse(path + ": " + value.dump() + " is not a finite number");
  // The limit is on the magnitude, so negative numbers pass; callers that need a value above 0
  // test for that themselves.
  if (std::fabs(number) > largest) {
    refuse(path + ": " + value.dump() + " is beyond any spin system (at most " + std::to_string(static_cast<long long>(largest)) + ")");
  }
  return number;
}

std::string text_at(const Json& value, const std::string& path) {
  if (!value.is_string()) refuse(path + ": " + value.dump() + " is not a text");
  return value.get<std::string>();
}

std::vector<std::string> names_at(const Json& value, const std::string& path) {
  if (!value.is_array()) refuse(path + ": not a list of names");
  std::vector<std::string> names;
  // The index is added to the path, so a wrong entry inside a nested list is reported as, say,
  // same[1][0].
  for (std::size_t k = 0; k < value.size(); ++k) names.push_back(text_at(value[k], path + "[" + std::to_string(k) + "]"));
  return names;
}

void read_spins(SpinSystemFile& system, const Json& spins) {
  if (!spins.is_array()) refuse("\"spins\": not a list of spins");
  if (spins.empty()) refuse("\"spins\": no spins");
  if (spins.size() > kMaxFileSpins) {
    refuse("\"spins\": " + std::to_string(spins.size()) + " spins; a spin system holds at most " +
           std::to_string(kMaxFileSpins));
  }
  std::set<std::string> labels;
  for (std::size_t s = 0; s < spins.size(); ++s) {
    const std::string path = "spins[" + std::to_string(s) + "]";
    const Json& spin = spins[s];
    if (!spin.is_object()) refuse(path + ": not a spin ({\"label\": ..., \"shift_ppm\": ...})");
    for (const auto& [key, value] : spin.items()) {
      if (!one_of(key, kSpinKeys)) refuse(path + ": unknown key " + json_quoted(key));
    }
    std::string label;
    if (spin.contains("label")) {
      label = text_at(spin["label"], path + ".label");
      // Empty labels stay out of the set, so several spins may go unlabelled while a real label
      // can occur once only.
      if (!label.empty() && !labels.insert(label).second) refuse(path + ": a second spin labelled " + json_quoted(label));
    }
    if (!spin.contains("shift_ppm")) refuse(path + ": no \"shift_ppm\"");
    // Each spin adds one entry to both lists, an empty label if it has none, so that one index
    // names the same spin in both.
    system.labels.push_back(std::move(label));
    system.shift_ppm.push_back(number_at(spin["shift_ppm"], path + ".shift_ppm", kMaxShiftPpm));
  }
}

/// The spin's name as a message shows it: its label, or its number.
std::string spin_name(const SpinSystemFile& system, int s) {
  return system.labels[s].empty() ? "spin " + std::to_string(s + 1) : json_quoted(system.labels[s]);
}

void read_couplings(SpinSystemFile& system, const Json& couplings) {
  if (!couplings.is_array()) refuse("\"couplings_hz\": not a list of couplings");
  std::set<std::pair<int, int>> pairs;
  for (std::size_t k = 0; k < couplings.size(); ++k) {
    const std::string path = "couplings_hz[" + std::to_string(k) + "]";
    const Json& coupling = couplings[k];
    if (!coupling.is_array() || coupling.size() != 3) refuse(path + ": not [spin, spin, J in Hz]");
    int first = 0, second = 0;
    // spin_number does not know where the reference stands, so its failure is caught and thrown
    // again with the path of the coupling in front.
    try {
      first = spin_number(system, coupling[0]);
      second = spin_number(system, coupling[1]);
    } catch (const SpinSystemFailure& failure) {
      refuse(path + ": " + failure.what());
    }
    if (first == second) refuse(path + ": couples " + spin_name(system, first) + " with itself");
    // std::minmax puts the smaller index first, so [1, 2, J] and [2, 1, J] count as the same pair
    // and the second is refused. The list itself keeps the order in which the file names the
    // spins.
    if (!pairs.insert(std::minmax(first, second)).second) {
      refuse(path + ": " + spin_name(system, first) + " and " + spin_name(system, second) + " are coupled twice");
    }
    system.couplings.push_back({first, second, number_at(coupling[2], path + "[2]", kMaxCouplingHz)});
  }
}

}  // namespace

// Gives the index from 0 of the spin that a label or a number from 1 refers to. The JSON type
// decides: the text "2" looks for a spin labelled 2, while the number 2 means the second spin,
// index 1.
int spin_number(const SpinSystemFile& system, const Json& reference) {
  if (reference.is_string()) {
    const std::string label = reference.get<std::string>();
    const auto found = std::find(system.labels.begin(), system.labels.end(), label);
    // Unlabelled spins are stored with an empty label, so without the first test an empty text
    // would match the first of them.
    if (label.empty() || found == system.labels.end()) refuse(json_quoted(label) + " names no spin");
    return static_cast<int>(found - system.labels.begin());
  }
  // A number written with a fraction or exponent, such as 2.0, is parsed as floating point and
  // falls through to the refusal at the end.
  if (reference.is_number_integer() || reference.is_number_unsigned()) {
    const auto number = reference.get<long long>();
    if (number < 1 || number > system.spin_count()) {
      refuse(reference.dump() + " names no spin (spins 1 to " + std::to_string(system.spin_count()) + ")");
    }
    return static_cast<int>(number - 1);
  }
  refuse(reference.dump() + " names no spin (a label or a number from 1)");
}

SpinSystemFile read_spin_system(std::string_view text) {
  const Json file = parsed(text);
  if (!file.is_object()) refuse("not a spin system: a JSON object {...} is expected");
  // Unknown keys are refused before any value is read, so a misspelt optional key is reported
  // instead of being passed over in favour of the default.
  for (const auto& [key, value] : file.items()) {
    if (!one_of(key, kSystemKeys) && !one_of(key, kFitResultKeys)) refuse("unknown key " + json_quoted(key));
  }
  SpinSystemFile system;
  if (file.contains("name")) system.name = text_at(file["name"], "name");
  if (!file.contains("spectrometer_mhz")) refuse("no \"spectrometer_mhz\"");
  system.spectrometer_mhz = number_at(file["spectrometer_mhz"], "spectrometer_mhz", kMaxSpectrometerMhz);
  if (!(system.spectrometer_mhz > 0)) refuse("spectrometer_mhz: " + file["spectrometer_mhz"].dump() + " is not above 0");
  if (file.contains("nucleus")) {
    // nucleus_value reports a bad value by a UsageFailure; it is turned into a SpinSystemFailure
    // so that callers meet the same type as for the other keys.
    try {
      system.nucleus = nucleus_value("nucleus", text_at(file["nucleus"], "nucleus"));
    } catch (const UsageFailure& failure) {
      refuse(failure.what());
    }
  }
  if (!file.contains("spins")) refuse("no \"spins\"");
  read_spins(system, file["spins"]);
  if (file.contains("couplings_hz")) read_couplings(system, file["couplings_hz"]);
  if (file.contains("linewidth_hz")) {
    system.linewidth_hz = number_at(file["linewidth_hz"], "linewidth_hz", kMaxLinewidthHz);
    if (!(system.linewidth_hz > 0)) refuse("linewidth_hz: " + file["linewidth_hz"].dump() + " is not above 0");
  }
  if (file.contains("from_ppm")) system.from_ppm = number_at(file["from_ppm"], "from_ppm", kMaxShiftPpm);
  if (file.contains("to_ppm")) system.to_ppm = number_at(file["to_ppm"], "to_ppm", kMaxShiftPpm);
  if (file.contains("points")) {
    const Json& points = file["points"];
    // The type is tested first because get() would also convert a floating-point number: 1e3 is
    // refused although its value is whole.
    if (!points.is_number_integer() || points.get<long long>() < 2 || points.get<long long>() > kMaxPoints) {
      refuse("points: " + points.dump() + " is not a whole number of points from 2 to " + std::to_string(kMaxPoints));
    }
    system.points = points.get<int>();
  }
  // Only the shape of "fix" and "same" is checked here: lists of texts, not whether the names mean
  // anything.
  if (file.contains("fix")) system.fix = names_at(file["fix"], "fix");
  if (file.contains("same")) {
    const Json& same = file["same"];
    if (!same.is_array()) refuse("same: not a list of lists of names");
    for (std::size_t k = 0; k < same.size(); ++k) system.same.push_back(names_at(same[k], "same[" + std::to_string(k) + "]"));
  }
  for (const std::string_view key : kFitResultKeys) {
    const std::string name(key);
    if (file.contains(name)) system.fit_result[name] = file[name];
  }
  return system;
}

namespace {

/// A number as the file shows it: the shortest digits that read back to it, as JSON takes them.
std::string number_text(double value) {
  // Whole numbers are written without fraction or exponent, 400.0 as 400. The limit of 1e15 keeps
  // the conversion to long long in range; larger values take the shortest form.
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  return shortest_text(value);
}

// The inverse of spin_number: index 1 becomes the number 2 if the spin has no label. A label is
// quoted, so even a label made of digits reads back as a label.
std::string reference_text(const SpinSystemFile& system, int s) {
  return system.labels[s].empty() ? std::to_string(s + 1) : json_quoted(system.labels[s]);
}

}  // namespace

std::string spin_system_json(const SpinSystemFile& system) {
  // Written by hand in the layout of the format's example: one spin and one coupling a line.
  std::string text = "{\n";
  if (!system.name.empty()) text += "  \"name\": " + json_quoted(system.name) + ",\n";
  text += "  \"spectrometer_mhz\": " + number_text(system.spectrometer_mhz) + ",\n";
  text += "  \"nucleus\": " + json_quoted(system.nucleus) + ",\n";
  text += "  \"spins\": [";
  for (int s = 0; s < system.spin_count(); ++s) {
    // The separator goes before each item rather than after it, so the last one leaves no trailing
    // comma, which JSON forbids.
    text += s == 0 ? "\n    {" : ",\n    {";
    if (!system.labels[s].empty()) text += "\"label\": " + json_quoted(system.labels[s]) + ", ";
    text += "\"shift_ppm\": " + number_text(system.shift_ppm[s]) + "}";
  }
  text += "\n  ],\n  \"couplings_hz\": [";
  for (std::size_t k = 0; k < system.couplings.size(); ++k) {
    const ListedCoupling& c = system.couplings[k];
    text += k == 0 ? "\n    [" : ",\n    [";
    text += reference_text(system, c.first) + ", " + reference_text(system, c.second) + ", " + number_text(c.hz) + "]";
  }
  text += system.couplings.empty() ? "],\n" : "\n  ],\n";
  // This value is written unconditionally and without a comma after it; each optional key below
  // brings its own comma in front. A new optional key must do the same.
  text += "  \"linewidth_hz\": " + number_text(system.linewidth_hz);
  // The test asks whether a limit is present, not whether it is nonzero, so a limit of 0 ppm is
  // still written.
  if (system.from_ppm) text += ",\n  \"from_ppm\": " + number_text(*system.from_ppm);
  if (system.to_ppm) text += ",\n  \"to_ppm\": " + number_text(*system.to_ppm);
  if (system.points) text += ",\n  \"points\": " + std::to_string(*system.points);
  if (!system.fix.empty()) text += ",\n  \"fix\": " + Json(system.fix).dump();
  if (!system.same.empty()) text += ",\n  \"same\": " + Json(system.same).dump();
  if (system.fit_result.is_object()) {
    for (const auto& [key, value] : system.fit_result.items()) text += ",\n  " + json_quoted(key) + ": " + value.dump();
  }
  text += "\n}\n";
  return text;
}

}  // namespace krv
