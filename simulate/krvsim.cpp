// krvsim.cpp -- KRVSIM's command line, its input, and the whole run: systems calculated side by
// side, their files written in input order
#include "krvsim.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "tool_command_line.h"
#include "data_file.h"
#include "shortest_digits.h"

namespace krv::simulate {

// ---- the command line -----------------------------------------------------------------------

namespace {

int jobs_value(std::string_view option, std::string_view value) {
  int jobs = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > 1024) {
    throw UsageFailure(std::string(option) + " " + shown(value) + ": not a number of jobs from 1 to 1024");
  }
  return jobs;
}

bool takes_value(std::string_view option) {
  return option == "-o" || option == "--output" || option == "--min-intensity" || option == "--linewidth" ||
         option == "--points" || option == "--from" || option == "--to" || option == "--data-set" ||
         option == "--jobs";
}

void apply_option(SimulateOptions& options, std::string_view option, std::string_view value) {
  if (option == "-o" || option == "--output") {
    if (value.empty()) throw UsageFailure(std::string(option) + ": an empty folder name");
    options.output = std::string(value);
  } else if (option == "--min-intensity") {
    options.min_intensity = min_intensity_value(option, value);
  } else if (option == "--linewidth") {
    options.linewidth_hz = linewidth_value(option, value);
  } else if (option == "--points") {
    options.points = points_value(option, value);
  } else if (option == "--from") {
    options.from_ppm = shift_value(option, value);
  } else if (option == "--to") {
    options.to_ppm = shift_value(option, value);
  } else if (option == "--data-set") {
    options.data_set = data_set_value(option, value);
  } else {
    options.jobs = jobs_value(option, value);
  }
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine line;
  std::optional<std::string> input;
  OptionWalk walk;
  walk.program = kProgramName;
  walk.operand = [&](std::string_view argument) {
    if (input) throw UsageFailure(shown(argument) + ": a second input; name one file (or -)");
    if (argument.empty()) throw UsageFailure("an empty input name");
    input = std::string(argument);
  };
  walk.flag = [&](std::string_view option) {
    if (option != "--lines-only" && option != "--pairs") return false;
    (option == "--pairs" ? line.options.pairs : line.options.lines_only) = true;
    return true;
  };
  walk.takes_value = takes_value;
  walk.apply = [&](std::string_view option, std::string_view value) { apply_option(line.options, option, value); };
  line.request = walk_arguments(arguments, walk);
  if (line.request != Asked::work) return line;
  if (!input) throw UsageFailure("no input named (usage: krvsim [options] SYSTEM.json|SYSTEMS.jsonl|-)");
  const SimulateOptions& options = line.options;
  if (options.from_ppm && options.to_ppm && !(*options.from_ppm > *options.to_ppm)) {
    throw UsageFailure("--from " + shortest_text(*options.from_ppm) + " --to " + shortest_text(*options.to_ppm) +
                       ": --from must be above --to (the spectrum runs from high to low ppm)");
  }
  line.options.input = std::move(*input);
  return line;
}

std::string usage_text() {
  return "Usage: krvsim [options] SYSTEM.json|SYSTEMS.jsonl|-\n"
         "\n"
         "Calculates the spectrum of each spin system of the input (a JSON file, a JSON\n"
         "Lines file of one system a line, or - for standard input) and writes, for each,\n"
         "STEM.csv (the line list), STEM.jdx (the JCAMP-DX spectrum) and STEM.svg (the\n"
         "spectrum drawn). STEM is the file's stem, or the system's name, or its line.\n"
         "\n"
         "  -o, --output DIR   where the files go (default: beside the input; for -, the\n"
         "                     current folder)\n"
         "  --lines-only       only the line list\n"
         "  --pairs            one row per transition, with its upper and lower state;\n"
         "                     default: lines at the same frequency (within 1e-6 Hz)\n"
         "                     summed into one row\n"
         "  --min-intensity X  leave out lines weaker than X times the strongest\n"
         "                     (default 1e-06; 0 keeps every line); the default range of\n"
         "                     the spectrum comes from the lines kept\n"
         "  --linewidth HZ     full width at half height of every line (default: the\n"
         "                     file's linewidth_hz, else 0.5)\n"
         "  --points N         points of the spectrum, 2 to " + std::to_string(kMaxPoints) + " (default: the\n"
         "                     file's points, else 65536)\n"
         "  --from PPM         the spectrum's high end (default: the file's from_ppm, else\n"
         "                     the highest line and 20 linewidths more)\n"
         "  --to PPM           the spectrum's low end (default: the file's to_ppm, else\n"
         "                     the lowest line and 20 linewidths less)\n"
         "  --data-set NAME    also write the suite's data set NAME (.0, .inf, sub-block\n"
         "                     files, .lin) for krv4, krv5 and krv6 (one system of up to\n"
         "                     seven spins)\n"
         "  --jobs N           systems calculated side by side (default: the machine's\n"
         "                     cores)\n"
         "  --help             shows this text\n"
         "  --version          shows the program's version\n";
}

// ---- the input ------------------------------------------------------------------------------

std::string file_safe(std::string_view name) {
  std::string stem;
  for (const char c : name.substr(0, 100)) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    stem += kept && !(c == '.' && stem.empty()) ? c : '_';
  }
  return stem;
}

namespace {

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

/// One system a line; blank lines skipped, each system named by its line number.
std::vector<SystemText> json_lines(const std::string& text, const std::string& source) {
  std::vector<SystemText> systems;
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!blank(line)) systems.push_back({line, source + " line " + std::to_string(number), std::to_string(number), false});
    start = end + 1;
  }
  return systems;
}

/// Whether a text is one JSON value (and only that).
bool one_json_text(const std::string& text) { return nlohmann::json::accept(text); }

std::string whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw file_failure(path, errno);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw file_failure(path, errno);
  return text;
}

}  // namespace

std::vector<SystemText> read_systems(const std::string& input, std::istream& standard_input) {
  if (input == "-") {
    std::string text((std::istreambuf_iterator<char>(standard_input)), std::istreambuf_iterator<char>());
    if (standard_input.bad()) throw Failure("standard input: read error");
    // One JSON text (over any number of lines), else JSON Lines; a text that is neither is read
    // as one, so that its syntax error is reported with its line and column.
    const std::size_t first_end = text.find('\n', text.find_first_not_of(" \t\r\n") == std::string::npos
                                                      ? 0 : text.find_first_not_of(" \t\r\n"));
    const bool lines = !one_json_text(text) && first_end != std::string::npos &&
                       one_json_text(text.substr(0, first_end));
    if (lines) return json_lines(text, "standard input");
    if (blank(text)) throw Failure("standard input: no spin system");
    return {{text, "standard input", "1", false}};
  }
  const std::filesystem::path path(input);
  const std::string text = whole_file(input);
  if (path.extension() == ".jsonl") {
    std::vector<SystemText> systems = json_lines(text, input);
    if (systems.empty()) throw Failure(input + ": no spin system");
    return systems;
  }
  return {{text, input, path.stem().string(), true}};
}

std::string output_folder(const SimulateOptions& options) {
  if (!options.output.empty()) return options.output;
  if (options.input == "-") return ".";
  const std::filesystem::path parent = std::filesystem::path(options.input).parent_path();
  return parent.empty() ? "." : parent.string();
}

// ---- the whole run --------------------------------------------------------------------------

namespace {

/// One system's outcome, as the run reports it in input order.
struct Outcome {
  bool done = false;
  std::string failure;               // why it was not calculated or not written; empty: it was
  std::string warning;
  std::vector<std::string> written;  // the paths of its files, in the order they were written
};

/// A progress bar on standard error: only when that is a terminal, and only once the run has
/// taken more than a second; cleared at the end.
class ProgressBar {
 public:
  explicit ProgressBar(std::size_t total) : total_(total), terminal_(::isatty(2) == 1) {}
  void show(std::size_t done, std::ostream& err) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr std::size_t kWidth = 40;
    const std::size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
    err << "\r" << kProgramName << ": [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
        << done << "/" << total_ << std::flush;
    shown_ = true;
  }
  void clear(std::ostream& err) {
    if (shown_) err << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::size_t total_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

/// The stems of the systems' files, given in input order as each system is read: the file's own
/// stem for a .json file, else the system's name made file-safe, else its line number; a stem
/// taken earlier in the run gets "-" and the line number. A system that cannot be read takes none.
class Stems {
 public:
  explicit Stems(const std::vector<SystemText>& systems) : systems_(systems), candidate_(systems.size()) {}

  /// System k was read (with its name) or refused (nullopt); stems are given as far as the input
  /// has been read without a gap.
  void read(std::size_t k, std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    candidate_[k] = Candidate{true, std::move(name), {}};
    for (; given_ < systems_.size() && candidate_[given_].known; ++given_) give(given_);
    changed_.notify_all();
  }

  /// The stem of system k, once every system before it has been read.
  std::string stem(std::size_t k) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return given_ > k; });
    return candidate_[k].stem;
  }

 private:
  struct Candidate {
    bool known = false;
    std::optional<std::string> name;
    std::string stem;
  };

  void give(std::size_t k) {
    Candidate& candidate = candidate_[k];
    if (!candidate.name) return;
    const SystemText& input = systems_[k];
    std::string stem = input.named_by_file ? input.stem : file_safe(*candidate.name);
    if (stem.empty()) stem = input.stem;
    if (!taken_.insert(stem).second) {
      stem += "-" + input.stem;
      taken_.insert(stem);
    }
    candidate.stem = std::move(stem);
  }

  const std::vector<SystemText>& systems_;
  std::vector<Candidate> candidate_;
  std::set<std::string> taken_;
  std::size_t given_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

/// Each file replaced whole; returns the paths written.
std::vector<std::string> write_files(const std::filesystem::path& folder, const std::string& stem,
                                     const std::vector<FileText>& files) {
  std::vector<std::string> written;
  for (const auto& [ending, text] : files) {
    const std::filesystem::path path = folder == "." ? std::filesystem::path(stem + ending) : folder / (stem + ending);
    replace_file(path, text);
    written.push_back(path.string());
  }
  return written;
}

/// One system read, calculated and its files written: by the worker that took it, so that the
/// systems' files are written side by side too.
Outcome simulate_and_write(std::size_t k, const std::vector<SystemText>& systems, const SimulateOptions& options,
                           const std::filesystem::path& folder, Stems& stems) {
  const SystemText& input = systems[k];
  Outcome outcome;
  std::optional<SpinSystemFile> system;
  try {
    system = read_spin_system(input.text);
  } catch (const std::exception& failure) {
    outcome.failure = failure.what();
  }
  stems.read(k, system ? std::optional<std::string>(system->name) : std::nullopt);
  if (!system) return outcome;
  SystemFiles files;
  try {
    files = system_files(input, *system, options);
  } catch (const std::bad_alloc&) {
    outcome.failure = "more than the memory of this machine holds";
    return outcome;
  } catch (const std::exception& failure) {
    outcome.failure = failure.what();
    return outcome;
  }
  outcome.warning = std::move(files.warning);
  const std::string stem = stems.stem(k);
  try {
    outcome.written = write_files(folder, stem, files.files);
    if (files.data_set) {
      for (std::string& path : write_suite_data_set(folder.string(), options.data_set, *files.data_set)) {
        outcome.written.push_back(std::move(path));
      }
    }
  } catch (const std::exception& failure) {
    outcome.failure = failure.what();
  }
  return outcome;
}

/// Runs the systems on `jobs` threads, a bounded stretch ahead of the report, and hands each
/// outcome to `report` in input order on the calling thread.
template <typename Report>
void run_in_order(const std::vector<SystemText>& systems, const SimulateOptions& options,
                  const std::filesystem::path& folder, int jobs, Report report) {
  const std::size_t ahead = static_cast<std::size_t>(jobs) * 8 + 16;
  Stems stems(systems);
  std::vector<Outcome> outcomes(systems.size());
  std::mutex mutex;
  std::condition_variable finished;  // an outcome is done: the reporting thread waits on it
  std::condition_variable room;      // the report moved on, or the run stops: workers wait on it
  std::size_t next = 0;      // the next system a worker takes
  std::size_t reported = 0;  // systems handed to `report`
  bool stopping = false;

  const auto work = [&] {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stopping || next >= systems.size() || next < reported + ahead; });
        if (stopping || next >= systems.size()) return;
        k = next++;
      }
      Outcome outcome = simulate_and_write(k, systems, options, folder, stems);
      outcome.done = true;
      {
        std::lock_guard lock(mutex);
        outcomes[k] = std::move(outcome);
      }
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  const int count = std::max(1, std::min<int>(jobs, static_cast<int>(systems.size())));
  for (int w = 0; w < count; ++w) workers.emplace_back(work);
  const auto stop = [&] {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    room.notify_all();
    for (std::thread& worker : workers) worker.join();
  };
  try {
    for (std::size_t k = 0; k < systems.size(); ++k) {
      Outcome outcome;
      {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return outcomes[k].done; });
        outcome = std::move(outcomes[k]);
        outcomes[k] = Outcome{};
        reported = k + 1;
      }
      room.notify_all();
      report(k, outcome);
    }
  } catch (...) {
    stop();
    throw;
  }
  stop();
}

int default_jobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

/// Reads, calculates and writes every system; returns the exit status.
int simulate_all(const SimulateOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  const std::vector<SystemText> systems = read_systems(options.input, in);
  if (!options.data_set.empty() && systems.size() > 1) {
    throw UsageFailure("--data-set " + options.data_set + ": one data set holds one system, and " + options.input +
                       " holds " + std::to_string(systems.size()));
  }
  const std::filesystem::path folder = output_folder(options);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw Failure(folder.string() + ": " + error.message());

  ProgressBar progress(systems.size());
  bool any_failed = false;
  const auto report = [&](std::size_t k, const Outcome& outcome) {
    const SystemText& input = systems[k];
    if (!outcome.warning.empty()) {
      progress.clear(err);
      err << kProgramName << ": " << input.place << ": warning: " << outcome.warning << '\n';
    }
    for (const std::string& path : outcome.written) out << path << '\n';
    if (!outcome.failure.empty()) {
      progress.clear(err);
      err << kProgramName << ": " << input.place << ": " << outcome.failure << '\n';
      any_failed = true;
    }
    progress.show(k + 1, err);
  };
  run_in_order(systems, options, folder, options.jobs > 0 ? options.jobs : default_jobs(), report);
  progress.clear(err);
  return any_failed ? 1 : 0;
}

}  // namespace

int run_krvsim(std::span<const std::string_view> arguments, std::istream& in, std::ostream& out, std::ostream& err) {
  // A file grown past the size limit must fail its write, leaving the old file, rather than end
  // the program.
  std::signal(SIGXFSZ, SIG_IGN);
  return run_command(kProgramName, out, err, [&] {
    const CommandLine line = parse_command_line(arguments);
    if (answered(line.request, kProgramName, usage_text, out)) return 0;
    return simulate_all(line.options, in, out, err);
  });
}

}  // namespace krv::simulate
