// krvsim_run_test.cpp -- the built krvsim as a process: its refusals, many systems at once, its
// lines against the dense full-space calculation, the suite's data set against the one KRV1, KRV2
// and KRV3 write, and its drawing read back as XML
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "full_space.h"
#include "handover.h"
#include "krvsim.h"
#include "test_support.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

ProcessResult krvsim(const std::vector<std::string>& arguments, const std::string& input = "",
                     double timeout_seconds = 60) {
  return run_suite("krvsim", input, arguments, timeout_seconds);
}

/// The names of the files in the current folder.
std::vector<std::string> files_here() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Every file in `folder` with its bytes.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

// ---- spin systems as a file holds them ------------------------------------------------------

struct Coupling {
  int s, t;  // from 1
  double hz;
};

struct System {
  std::string name;
  double mhz;
  std::vector<double> shift_ppm;
  std::vector<Coupling> couplings;

  int spins() const { return static_cast<int>(shift_ppm.size()); }

  std::string json() const {
    std::ostringstream text;
    text.precision(17);
    text << "{\"name\": \"" << name << "\", \"spectrometer_mhz\": " << mhz << ", \"spins\": [";
    for (std::size_t s = 0; s < shift_ppm.size(); ++s) text << (s ? ", " : "") << "{\"shift_ppm\": " << shift_ppm[s] << "}";
    text << "], \"couplings_hz\": [";
    for (std::size_t c = 0; c < couplings.size(); ++c) {
      text << (c ? ", " : "") << "[" << couplings[c].s << ", " << couplings[c].t << ", " << couplings[c].hz << "]";
    }
    text << "]}";
    return text.str();
  }
};

/// n spins 4 to 9 Hz apart at 100 MHz, every pair coupled by 2 to 14 Hz, a third of the pairs
/// negatively: no line is first order.
System strongly_coupled(int n) {
  System system{"strong " + std::to_string(n), 100, {}, {}};
  for (int s = 0; s < n; ++s) system.shift_ppm.push_back(1 + (6.3 * s + 0.41 * s * s) / 100);
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) {
      const double j = 14.0 - 1.3 * (t - s) + 0.37 * ((s * t) % 5) + 0.05 * s;
      system.couplings.push_back({s + 1, t + 1, (s + t) % 3 == 0 ? -j : j});
    }
  }
  return system;
}

/// Every pair of spins, one from `a` and one from `b`, coupled by j.
void couple_groups(System& system, const std::vector<int>& a, const std::vector<int>& b, double j) {
  for (const int s : a) {
    for (const int t : b) system.couplings.push_back({std::min(s, t), std::max(s, t), j});
  }
}

/// Systems of 2 to 12 spins: equivalent spins (degenerate levels), negative couplings, groups
/// not coupled to each other, strong coupling throughout.
std::vector<System> exactness_systems() {
  std::vector<System> systems;
  systems.push_back({"AB", 100, {1.0, 1.12}, {{1, 2, -12.5}}});
  systems.push_back({"A2X", 60, {1.0, 1.0, 1.4}, {{1, 2, -11}, {1, 3, 7}, {2, 3, 7}}});
  systems.push_back({"AA'BB'", 100, {1.0, 1.0, 1.07, 1.07},
                     {{1, 2, -12}, {3, 4, -12}, {1, 3, 7.5}, {2, 4, 7.5}, {1, 4, 2.1}, {2, 3, 2.1}}});
  System ethyl{"ethyl", 60, {1.2, 1.2, 1.2, 1.45, 1.45}, {{1, 2, -12}, {1, 3, -12}, {2, 3, -12}, {4, 5, -14}}};
  couple_groups(ethyl, {1, 2, 3}, {4, 5}, 7.1);
  systems.push_back(ethyl);
  // An AB pair, an A2B group and a spin alone at the AB's first shift: three groups.
  systems.push_back({"three groups", 100, {2.0, 2.1, 3.0, 3.0, 3.2, 2.0}, {{1, 2, 8}, {3, 5, -6}, {4, 5, -6}}});
  systems.push_back(strongly_coupled(7));
  System styrene{"styrene", 400, {7.40, 7.33, 7.25, 7.33, 7.40, 6.72, 5.75, 5.23},
                 {{1, 2, 7.8}, {2, 3, 7.5}, {3, 4, 7.5}, {4, 5, 7.8}, {1, 3, 1.4}, {2, 4, 1.4}, {3, 5, 1.4},
                  {1, 5, 1.9}, {1, 4, 0.6}, {2, 5, 0.6}, {6, 7, 17.6}, {6, 8, 10.9}, {7, 8, -0.9}, {1, 6, -0.5}}};
  systems.push_back(styrene);
  System isobutyl{"isobutyl", 100, {0.9, 0.9, 0.9, 0.92, 0.92, 0.92, 1.8, 2.4, 2.4}, {{8, 9, -13}}};
  couple_groups(isobutyl, {1, 2, 3, 4, 5, 6}, {7}, 6.7);
  couple_groups(isobutyl, {7}, {8, 9}, 7.0);
  systems.push_back(isobutyl);
  systems.push_back(strongly_coupled(10));
  System pentyl{"pentyl", 60, {0.9, 0.9, 0.9, 1.3, 1.3, 1.35, 1.35, 1.6, 1.6, 3.6, 3.6}, {}};
  couple_groups(pentyl, {1, 2, 3}, {4, 5}, 7.2);
  couple_groups(pentyl, {4, 5}, {6, 7}, 7.0);
  couple_groups(pentyl, {6, 7}, {8, 9}, 7.3);
  couple_groups(pentyl, {8, 9}, {10, 11}, 6.6);
  pentyl.couplings.push_back({4, 5, -13});
  pentyl.couplings.push_back({10, 11, -12});
  systems.push_back(pentyl);
  systems.push_back(strongly_coupled(12));
  return systems;
}

/// The lines of the full-space calculation of a system.
std::vector<FullSpaceLine> reference_lines(const System& system) {
  const int n = system.spins();
  std::vector<double> shift_hz, coupling_hz(static_cast<std::size_t>(n * n), 0.0);
  for (const double ppm : system.shift_ppm) shift_hz.push_back(ppm * system.mhz);
  for (const Coupling& c : system.couplings) {
    coupling_hz[static_cast<std::size_t>((c.s - 1) * n + (c.t - 1))] = c.hz;
    coupling_hz[static_cast<std::size_t>((c.t - 1) * n + (c.s - 1))] = c.hz;
  }
  return full_space_lines(shift_hz, coupling_hz);
}

/// The rows of a line list (line,frequency_hz,shift_ppm,intensity; CR LF), in file order.
std::vector<FullSpaceLine> csv_rows(const std::string& text) {
  std::vector<FullSpaceLine> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "line,frequency_hz,shift_ppm,intensity\r");
  while (std::getline(lines, line)) {
    EXPECT_TRUE(line.ends_with('\r')) << line;
    if (line.ends_with('\r')) line.pop_back();
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    EXPECT_EQ(fields.size(), 4u) << line;
    if (fields.size() == 4) rows.push_back({std::stod(fields[1]), std::stod(fields[3])});
  }
  return rows;
}

/// Lines of both lists that follow each other within 1e-6 Hz, taken together: levels that are
/// degenerate give lines of one frequency whose intensities only their sum defines.
struct Cluster {
  double reference = 0, simulated = 0;  // summed intensities
  std::vector<double> reference_hz, simulated_hz;

  /// Whether every line of one list lies within 1e-6 Hz of a line of the other.
  bool close() const {
    const auto near = [](const std::vector<double>& from, const std::vector<double>& to) {
      return std::all_of(from.begin(), from.end(), [&](double f) {
        return std::any_of(to.begin(), to.end(), [f](double g) { return std::fabs(f - g) <= 1e-6; });
      });
    };
    return near(reference_hz, simulated_hz) && near(simulated_hz, reference_hz);
  }
};

std::vector<Cluster> clusters(std::vector<FullSpaceLine> reference, std::vector<FullSpaceLine> simulated) {
  struct Tagged {
    double frequency, intensity;
    bool simulated;
  };
  std::vector<Tagged> all;
  for (const FullSpaceLine& line : reference) all.push_back({line.frequency, line.intensity, false});
  for (const FullSpaceLine& line : simulated) all.push_back({line.frequency, line.intensity, true});
  std::sort(all.begin(), all.end(), [](const Tagged& a, const Tagged& b) { return a.frequency < b.frequency; });
  std::vector<Cluster> result;
  double last = -INFINITY;
  for (const Tagged& line : all) {
    if (line.frequency - last > 1e-6) result.emplace_back();
    last = line.frequency;
    Cluster& cluster = result.back();
    (line.simulated ? cluster.simulated : cluster.reference) += line.intensity;
    (line.simulated ? cluster.simulated_hz : cluster.reference_hz).push_back(line.frequency);
  }
  return result;
}

// ---- bad input --------------------------------------------------------------------------------

const std::string kTwoSpins = R"("spectrometer_mhz": 100, "spins": [{"label": "HA", "shift_ppm": 1}, {"label": "HB", "shift_ppm": 2}])";

TEST(krvsim_run, bad_input_one_line_no_file) {
  // More spins than this machine's memory holds, by one.
  const int limit = simulate::spin_limit();
  std::string too_many = R"({"spectrometer_mhz": 400, "spins": [)";
  for (int s = 0; s <= limit; ++s) too_many += (s ? ", " : "") + std::string(R"({"shift_ppm": )") + std::to_string(1 + s * 0.1) + "}";
  too_many += "]}";

  struct Case {
    const char* what;
    std::string text;              // S.json
    std::vector<std::string> arguments;  // before S.json
    int status;
    std::string line;              // standard error, whole
    std::string ends = "";         // else how the line ends, the part between left open
  };
  const std::vector<Case> cases = {
      {"syntax error", "{\"spectrometer_mhz\": 100,\n \"spins\": [{\"shift_ppm\": 1},\n ]}", {}, 1,
       "krvsim: S.json: line 3, column 2: JSON syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal"},
      {"unknown key", "{" + kTwoSpins + R"(, "colour": "red"})", {}, 1, "krvsim: S.json: unknown key \"colour\""},
      {"spin without a shift", R"({"spectrometer_mhz": 100, "spins": [{"shift_ppm": 1}, {"label": "HB"}]})", {}, 1,
       "krvsim: S.json: spins[1]: no \"shift_ppm\""},
      {"unknown label", "{" + kTwoSpins + R"(, "couplings_hz": [["HA", "HB", 7], ["HA", "HC", 3]]})", {}, 1,
       "krvsim: S.json: couplings_hz[1]: \"HC\" names no spin"},
      {"unknown number", "{" + kTwoSpins + R"(, "couplings_hz": [[1, 3, 3]]})", {}, 1,
       "krvsim: S.json: couplings_hz[0]: 3 names no spin (spins 1 to 2)"},
      {"spin with itself", "{" + kTwoSpins + R"(, "couplings_hz": [["HB", 2, 3]]})", {}, 1,
       "krvsim: S.json: couplings_hz[0]: couples \"HB\" with itself"},
      {"not finite", R"({"spectrometer_mhz": 100, "spins": [{"shift_ppm": 1e400}]})", {}, 1,
       "krvsim: S.json: a number that is not finite: '1e400'"},
      {"absurd frequency", R"({"spectrometer_mhz": 1e6, "spins": [{"shift_ppm": 1}]})", {}, 1,
       "krvsim: S.json: spectrometer_mhz: 1000000.0 is beyond any spin system (at most 100000)"},
      {"absurd coupling", "{" + kTwoSpins + R"(, "couplings_hz": [[1, 2, -2e6]]})", {}, 1,
       "krvsim: S.json: couplings_hz[0][2]: -2000000.0 is beyond any spin system (at most 1000000)"},
      {"too many spins", too_many, {}, 1,
       "krvsim: S.json: " + std::to_string(limit + 1) + " spins: more than the memory of this machine allows",
       "; at most " + std::to_string(limit) + " spins here)\n"},
      {"unknown option", "{" + kTwoSpins + "}", {"--colour"}, 2, "krvsim: --colour: unknown option (see krvsim --help)"},
      {"bad jobs", "{" + kTwoSpins + "}", {"--jobs", "0"}, 2, "krvsim: --jobs 0: not a number of jobs from 1 to 1024"},
      {"a data set of eight spins", too_many.substr(0, too_many.find(R"(, {"shift_ppm": 1.8)")) + "]}",
       {"--data-set", "EIGHT"}, 1, "krvsim: S.json: --data-set: 8 spins; the suite's data set holds at most 7"},
  };
  ASSERT_GE(limit, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    write_file("S.json", c.text);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("S.json");
    const ProcessResult run = krvsim(arguments);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, "");
    // One line; the memory refusal says between the two how much memory it would take.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (c.ends.empty()) {
      EXPECT_EQ(run.err, c.line + "\n");
    } else {
      EXPECT_TRUE(run.err.starts_with(c.line) && run.err.ends_with(c.ends)) << run.err;
    }
    EXPECT_EQ(files_here(), std::vector<std::string>{"S.json"});
  }
  TempFolder folder;
  const ProcessResult missing = krvsim({"NONE.json"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "krvsim: NONE.json: No such file or directory\n");
}

TEST(krvsim_run, many_systems_one_bad_the_others_written) {
  TempFolder folder;
  write_file("LIB.jsonl", R"({"name": "AB", )" + kTwoSpins + "}\n" +
                              R"({)" + kTwoSpins + R"(, "couplings_hz": [["HA", "HC", 3]]})" + "\n\n" +
                              R"({"name": "A/B", "spectrometer_mhz": 60, "spins": [{"shift_ppm": 1}, {"shift_ppm": 1.1}], "couplings_hz": [[1, 2, 7]]})" + "\n" +
                              R"({"name": "AB", "spectrometer_mhz": 60, "spins": [{"shift_ppm": 1}]})" + "\n");
  // Side by side, the stems still as the input's order gives them: a name used before gets its line.
  const ProcessResult run = krvsim({"--lines-only", "--jobs", "3", "LIB.jsonl"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "krvsim: LIB.jsonl line 2: couplings_hz[0]: \"HC\" names no spin\n");
  EXPECT_EQ(run.out, "AB.csv\nA_B.csv\nAB-5.csv\n");
  EXPECT_EQ(files_here(), (std::vector<std::string>{"AB-5.csv", "AB.csv", "A_B.csv", "LIB.jsonl"}));
  EXPECT_EQ(csv_rows(read_file("AB-5.csv")).size(), 1u);
  EXPECT_EQ(csv_rows(read_file("A_B.csv")).size(), 4u);
}

TEST(krvsim_run, one_job_or_four_the_same_files) {
  TempFolder folder;
  std::string library;
  for (int k = 0; k < 24; ++k) {
    System system = strongly_coupled(2 + k % 6);
    system.name = "";  // named by their lines
    system.shift_ppm[0] += 0.01 * k;
    library += system.json() + "\n";
  }
  write_file("LIB.jsonl", library);
  const ProcessResult one = krvsim({"--jobs", "1", "-o", "one", "LIB.jsonl"});
  const ProcessResult four = krvsim({"--jobs=4", "-o", "four", "LIB.jsonl"});
  ASSERT_EQ(one.exit_status, 0) << one.err;
  ASSERT_EQ(four.exit_status, 0) << four.err;
  const std::map<std::string, std::string> files = folder_files("one");
  EXPECT_EQ(files.size(), 3u * 24);
  EXPECT_TRUE(files == folder_files("four"));
  // Named in input order, whatever finished first.
  std::string expected;
  for (int k = 1; k <= 24; ++k) {
    for (const char* ending : {".csv", ".jdx", ".svg"}) expected += "four/" + std::to_string(k) + ending + "\n";
  }
  EXPECT_EQ(four.out, expected);
}

// ---- exactness --------------------------------------------------------------------------------

/// krvsim's line list of each system (every row, and with `floor` the rows the default floor
/// keeps) against the full space: each cluster of lines within 1e-6 Hz of the same summed
/// intensity to 1e-8 of the strongest, the intensities adding up to the spin count.
void expect_as_the_full_space(const std::vector<System>& systems, bool floor) {
  TempFolder folder;
  std::string library;
  for (const System& system : systems) library += system.json() + "\n";
  write_file("LIB.jsonl", library);
  const ProcessResult all = krvsim({"--lines-only", "--min-intensity", "0", "-o", "all", "LIB.jsonl"}, "", 120);
  ASSERT_EQ(all.exit_status, 0) << all.err;
  if (floor) {
    const ProcessResult kept = krvsim({"--lines-only", "-o", "kept", "LIB.jsonl"}, "", 120);
    ASSERT_EQ(kept.exit_status, 0) << kept.err;
  }

  for (const System& system : systems) {
    const int n = system.spins();
    SCOPED_TRACE(system.name + ", " + std::to_string(n) + " spins");
    const std::vector<FullSpaceLine> reference = reference_lines(system);
    const std::string stem = simulate::file_safe(system.name);
    const std::vector<FullSpaceLine> rows = csv_rows(read_file(fs::path("all") / (stem + ".csv")));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const FullSpaceLine& a, const FullSpaceLine& b) { return a.frequency > b.frequency; }));

    const std::vector<Cluster> together = clusters(reference, rows);
    double strongest = 0;
    for (const Cluster& cluster : together) strongest = std::max(strongest, cluster.reference);
    const double tolerance = 1e-8 * strongest;
    double total = 0;
    int wrong = 0;
    for (const Cluster& cluster : together) {
      total += cluster.simulated;
      const bool right = std::fabs(cluster.simulated - cluster.reference) <= tolerance &&
                         (cluster.reference <= tolerance || cluster.close());
      if (!right && ++wrong <= 5) {
        const double at = (cluster.reference_hz.empty() ? cluster.simulated_hz : cluster.reference_hz).front();
        ADD_FAILURE() << "at " << at << " Hz: " << cluster.simulated_hz.size() << " rows of intensity "
                      << cluster.simulated << ", the full space " << cluster.reference_hz.size() << " lines of "
                      << cluster.reference;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(total, n, 1e-9 * n);
    if (!floor) continue;

    // With the default floor the rows of at least 1e-6 of the strongest: n times the fraction
    // of the full space's intensity they hold. A line within the tolerance of the floor may
    // fall on either side of it.
    double kept_total = 0;
    for (const FullSpaceLine& row : csv_rows(read_file(fs::path("kept") / (stem + ".csv")))) kept_total += row.intensity;
    double surely_kept = 0, maybe_kept = 0;
    for (const Cluster& cluster : together) {
      if (cluster.reference >= 1e-6 * strongest + tolerance) surely_kept += cluster.reference;
      if (cluster.reference >= 1e-6 * strongest - tolerance) maybe_kept += cluster.reference;
    }
    EXPECT_GE(kept_total, surely_kept - 1e-9 * n);
    EXPECT_LE(kept_total, maybe_kept + 1e-9 * n);
  }
}

TEST(krvsim_run, every_line_as_the_full_space_gives_it_2_to_11_spins) {
  std::vector<System> systems = exactness_systems();
  std::erase_if(systems, [](const System& system) { return system.spins() > 11; });
  expect_as_the_full_space(systems, true);
}

TEST(krvsim_run, every_line_as_the_full_space_gives_it_12_spins) {
  std::vector<System> systems = exactness_systems();
  // Every row only: the floor is the same code for any size, and each run of twelve spins is long
  // under the sanitizers.
  std::erase_if(systems, [](const System& system) { return system.spins() != 12; });
  expect_as_the_full_space(systems, false);
}

// ---- the suite's data set ---------------------------------------------------------------------

std::string number_text(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

/// KRV1's dialogue from the parameters to HA, each command's pause answered: NS, FR, SH, JJ
/// (J(1,2), J(1,3) .. row by row), the generated basis, XS as TEST, HA, QT.
std::string krv1_script(const System& system) {
  const int n = system.spins();
  std::vector<double> j(static_cast<std::size_t>(n * n), 0.0);
  for (const Coupling& c : system.couplings) j[static_cast<std::size_t>((c.s - 1) * n + (c.t - 1))] = c.hz;
  std::string script = "NS" + std::to_string(n) + "\n\nFR" + number_text(system.mhz) + "\n\nSH";
  for (const double ppm : system.shift_ppm) script += number_text(ppm) + "\n";
  script += "\nJJ";
  for (int s = 0; s < n; ++s) {
    for (int t = s + 1; t < n; ++t) script += number_text(j[static_cast<std::size_t>(s * n + t)]) + "\n";
  }
  return script + "\nBAY\nN" "XSTEST\n\n" "HAY\n" "QT";
}

TEST(krvsim_run, the_data_set_is_the_one_krv1_krv2_and_krv3_write) {
  std::vector<System> systems = {
      {"ABX", 100, {1.0, 1.1, 3.4}, {{1, 2, 12}, {1, 3, 5}, {2, 3, -3}}},
      {"A2B2C", 60, {1.0, 1.0, 1.2, 1.2, 2.0}, {{1, 3, 7}, {1, 4, 7}, {2, 3, 7}, {2, 4, 7}, {3, 5, -2.5}, {1, 2, -12}}},
      {"two groups", 100, {2.0, 2.1, 3.0, 3.05}, {{1, 2, 8}, {3, 4, -6}}},
      strongly_coupled(7)};
  for (const System& system : systems) {
    SCOPED_TRACE(system.name);
    TempFolder folder;
    fs::create_directories("suite");
    fs::create_directories("sim");
    {
      fs::current_path("suite");
      write_handover(Handover{0, 0, "null"});
      const ProcessResult setup = run_suite("krv1", krv1_script(system));
      ASSERT_EQ(setup.exit_status, 0) << setup.err;
      // KRV2 and KRV3 with pauses suppressed, then KRV4's Q.
      write_handover(Handover{1, 0, "TEST"});
      const ProcessResult calculation = run_suite("krv2", "Q", 60);
      ASSERT_EQ(calculation.exit_status, 0) << calculation.err;
      fs::remove("scratch.nmr");
      fs::current_path("..");
    }
    write_file("S.json", system.json());
    const ProcessResult run = krvsim({"--data-set", "TEST", "-o", "sim", "S.json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::map<std::string, std::string> simulated = folder_files("sim");
    for (const char* ending : {".csv", ".jdx", ".svg"}) EXPECT_EQ(simulated.erase("S" + std::string(ending)), 1u);
    const std::map<std::string, std::string> suite = folder_files("suite");
    EXPECT_EQ(suite.size(), static_cast<std::size_t>(system.spins() + 4));  // .0, .inf, the sub-blocks, .lin
    ASSERT_EQ(simulated.size(), suite.size());
    for (const auto& [name, bytes] : suite) {
      ASSERT_TRUE(simulated.contains(name)) << name;
      EXPECT_TRUE(simulated[name] == bytes) << name << " differs";
    }

    // KRV4 loads both by itself and lists the same lines.
    std::string listings[2];
    for (int k = 0; k < 2; ++k) {
      fs::current_path(k == 0 ? "suite" : "sim");
      write_handover(Handover{1, 1, "TEST"});
      const ProcessResult listing = run_suite("krv4", "LN\nQ");
      EXPECT_EQ(listing.exit_status, 0) << listing.err;
      listings[k] = listing.out;
      fs::current_path("..");
    }
    EXPECT_NE(listings[0].find("Sum of intensities:"), std::string::npos) << listings[0];
    EXPECT_EQ(listings[0], listings[1]);
  }
}

// ---- the drawing ------------------------------------------------------------------------------

/// The elements below `node` named `name`, in document order.
void elements_named(xmlNode* node, const char* name, std::vector<xmlNode*>& found) {
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0) found.push_back(child);
    elements_named(child, name, found);
  }
}

std::string text_of(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

double number_attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  const double number = value ? std::stod(reinterpret_cast<const char*>(value)) : NAN;
  xmlFree(value);
  return number;
}

TEST(krvsim_run, the_drawing_reads_back_as_svg) {
  TempFolder folder;
  // A name that XML must escape; one strong line at 2 ppm and a weaker one at 3 ppm.
  write_file("S.json", R"({"name": "A & B <test>", "spectrometer_mhz": 250,
    "spins": [{"shift_ppm": 2}, {"shift_ppm": 2}, {"shift_ppm": 2}, {"shift_ppm": 3}]})");
  const ProcessResult run = krvsim({"S.json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string svg = read_file("S.svg");
  xmlDoc* document = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "S.svg", nullptr, XML_PARSE_NONET);
  ASSERT_NE(document, nullptr) << "not well-formed XML";
  xmlNode* root = xmlDocGetRootElement(document);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
  ASSERT_NE(root->ns, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), "http://www.w3.org/2000/svg");

  std::vector<xmlNode*> titles, texts, polylines;
  elements_named(root, "title", titles);
  elements_named(root, "text", texts);
  elements_named(root, "polyline", polylines);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(text_of(titles[0]), "A & B <test>");
  std::vector<std::string> words;
  for (xmlNode* text : texts) words.push_back(text_of(text));
  EXPECT_NE(std::find(words.begin(), words.end(), "A & B <test>"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "250 MHz"), words.end());

  // The tick labels: numbers falling to the right, evenly; from them, x as a function of ppm.
  std::vector<std::pair<double, double>> ticks;  // x, ppm
  for (xmlNode* text : texts) {
    const std::string word = text_of(text);
    char* end = nullptr;
    const double ppm = std::strtod(word.c_str(), &end);
    if (!word.empty() && *end == '\0') ticks.emplace_back(number_attribute(text, "x"), ppm);
  }
  ASSERT_GE(ticks.size(), 3u);
  std::sort(ticks.begin(), ticks.end());
  for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_LT(ticks[k].second, ticks[k - 1].second) << "ppm falls to the right";
  const double per_ppm = (ticks.back().first - ticks.front().first) / (ticks.back().second - ticks.front().second);
  const auto x_of = [&](double ppm) { return ticks.front().first + (ppm - ticks.front().second) * per_ppm; };

  // The curve's highest point (the least y) is the line at 2 ppm; at 3 ppm it has a peak too.
  ASSERT_EQ(polylines.size(), 1u);
  xmlChar* points = xmlGetProp(polylines[0], reinterpret_cast<const xmlChar*>("points"));
  ASSERT_NE(points, nullptr);
  std::istringstream pairs(reinterpret_cast<const char*>(points));
  xmlFree(points);
  double best_x = 0, best_y = INFINITY, near_three = INFINITY, baseline = -INFINITY;
  for (std::string pair; pairs >> pair;) {
    const std::size_t comma = pair.find(',');
    ASSERT_NE(comma, std::string::npos) << pair;
    const double x = std::stod(pair.substr(0, comma));
    const double y = std::stod(pair.substr(comma + 1));
    if (y < best_y) best_x = x, best_y = y;
    if (std::fabs(x - x_of(3)) <= 2) near_three = std::min(near_three, y);
    baseline = std::max(baseline, y);
  }
  EXPECT_NEAR(best_x, x_of(2), 2);
  EXPECT_LT(near_three, baseline - 0.2 * (baseline - best_y));
  EXPECT_GT(near_three, best_y + 0.5 * (baseline - best_y));
  xmlFreeDoc(document);
}

}  // namespace
}  // namespace krv::test
