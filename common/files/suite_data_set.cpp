// suite_data_set.cpp -- the suite's data set of a spin system: the files KRV1's XS and HA, KRV2
// and KRV3 write, for KRV4, KRV5 and KRV6 to open
#include "suite_data_set.h"

#include <filesystem>

#include "data_file.h"
#include "data_set.h"
#include "engine_system.h"
#include "info_file.h"
#include "line_file.h"
#include "parameter_file.h"
#include "spectrum_options.h"
#include "sub_block_file.h"

namespace krv {

std::string data_set_value(std::string_view option, std::string_view value) {
  if (value.empty() || value.find('/') != std::string_view::npos) {
    throw UsageFailure(std::string(option) + " " + shown(value) + ": not a data-set name (a name without \"/\")");
  }
  try {
    check_data_set_name(value);
  } catch (const Failure& failure) {
    throw UsageFailure(std::string(option) + ": " + failure.what());
  }
  return std::string(value);
}

std::optional<std::string> data_set_refusal(const SpinSystemFile& system) {
  if (system.spin_count() <= kMaxDataSetSpins) return std::nullopt;
  return "--data-set: " + std::to_string(system.spin_count()) + " spins; the suite's data set holds at most " +
         std::to_string(kMaxDataSetSpins);
}

SuiteDataSet suite_data_set(const SpinSystemFile& system) {
  SuiteDataSet data_set;
  data_set.system = system;
  calculation::SolveOptions options;
  options.as_suite_files = true;
  // KRV3 numbers the states of the whole system, connected or not.
  data_set.solved = calculation::solve_system(engine_system(system), options);
  data_set.lines = calculation::lines_of(data_set.solved);
  return data_set;
}

namespace {

/// C(n, k) as KRV1 forms the sub-block sizes: factorials in double precision.
double block_size(int n, int k) {
  const auto factorial = [](int m) {
    double product = 1;
    for (int i = 1; i <= m; ++i) product *= i;
    return product;
  };
  return factorial(n) / (factorial(k) * factorial(n - k));
}

ParameterSet parameters_of(const SuiteDataSet& data_set) {
  const SpinSystemFile& system = data_set.system;
  const int n = system.spin_count();
  const std::vector<double> j = system.coupling_matrix();
  ParameterSet set;
  set.spin_count = static_cast<std::int16_t>(n);
  set.spectrometer_mhz = system.spectrometer_mhz;
  for (int i = 1; i <= n; ++i) {
    set.shift_ppm[i] = system.shift_ppm[static_cast<std::size_t>(i - 1)];
    set.shift_hz[i] = checked(set.shift_ppm[i] * set.spectrometer_mhz, "shift in Hz");
    for (int t = i + 1; t <= n; ++t) set.coupling_hz[i][t] = j[static_cast<std::size_t>((i - 1) * n + (t - 1))];
  }
  // The generated basis: sub-block by sub-block, each function's spins alpha (+.5) or beta (-.5).
  int f = 0;
  for (const calculation::SubBlockStates& block : data_set.solved.sub_blocks) {
    for (const calculation::BasisPattern pattern : block.functions) {
      ++f;
      for (int s = 1; s <= n; ++s) set.basis[f][s] = (pattern >> (n - s)) & 1 ? -0.5 : 0.5;
    }
  }
  for (int k = 0; k <= n; ++k) set.block_size[k] = block_size(n, k);
  return set;
}

InfoFile info_of(const ParameterSet& set) {
  InfoFile info;
  info.spin_count = set.spin_count;
  info.function_count = static_cast<std::int16_t>(1 << set.spin_count);
  info.block_size = set.block_size;
  // Fz of sub-block 1 is formed in single precision and widened, as KRV1 forms it.
  info.block_fz[0] = static_cast<double>(static_cast<float>(set.spin_count) * 0.5f);
  for (int k = 1; k <= set.spin_count; ++k) info.block_fz[k] = info.block_fz[k - 1] + (-1);
  return info;
}

}  // namespace

std::vector<std::string> write_suite_data_set(const std::string& folder, const std::string& name,
                                              const SuiteDataSet& data_set) {
  const auto path = [&](const std::string& file) {
    return folder == "." ? file : (std::filesystem::path(folder) / file).string();
  };
  std::vector<std::string> written;
  const ParameterSet set = parameters_of(data_set);
  written.push_back(path(parameter_file(name)));
  write_parameter_file(written.back(), set);
  written.push_back(path(info_file(name)));
  write_info_file(written.back(), info_of(set));

  // A one-function sub-block keeps the Hamiltonian content HA wrote, its element being its
  // energy; every other holds KRV2's eigenvalues and eigenvectors.
  for (const calculation::SubBlockStates& block : data_set.solved.sub_blocks) {
    const int m = block.size();
    if (m > kMaxSubBlock) throw Failure("sub-block " + std::to_string(block.beta_count + 1) + ": more than 35 functions");
    BlockVector d{};
    BlockMatrix z{};
    for (int j = 1; j <= m; ++j) {
      d[j] = block.energy[static_cast<std::size_t>(j - 1)];
      for (int a = 1; a <= m; ++a) z[a][j] = block.component(j - 1, a - 1);
    }
    written.push_back(path(sub_block_file(name, block.beta_count + 1)));
    if (m == 1) {
      z[1][1] = d[1];
      write_hamiltonian_block(written.back(), 1, z);
    } else {
      write_result_block(written.back(), m, d, z);
    }
  }

  DataWriter lines(path(line_file(name)));
  for (const calculation::Line& line : data_set.lines) {
    LineEntry entry;
    entry.code = encode_transition_code(line.upper, line.lower);
    entry.frequency = line.frequency_hz;
    entry.intensity = line.intensity;
    write_line_entry(lines, entry);
  }
  lines.commit();
  written.push_back(path(line_file(name)));
  return written;
}

}  // namespace krv
