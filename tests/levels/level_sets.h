// level_sets.h -- data sets for the KRV6 tests, written into the current (temporary) folder, and
// a KRV6 session on the in-memory console
//
// write_levels()     info file and sub-block files from the eigenvalues of each sub-block
// all_transitions()  every transition between neighbouring sub-blocks, in line-file order
// write_lines()      the line file from entries
// ladder()           eigenvalues of an N-spin system, distinct, highest Fz highest
// Session            KRV6 on the in-memory console (session.h)
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dialogue.h"
#include "memory_console.h"
#include "data_file.h"
#include "data_set.h"
#include "info_file.h"
#include "krv6.h"
#include "session.h"
#include "line_file.h"
#include "sub_block_file.h"

namespace krv::levels::test {

/// Eigenvalues per sub-block, sub-block 1 (Fz = N/2) first.
using Energies = std::vector<std::vector<double>>;

struct LineEntry {
  double code = 0;
  double frequency = 0;
  double intensity = 0;
};

inline void write_levels(const std::string& name, const Energies& energies) {
  const int n = static_cast<int>(energies.size()) - 1;
  InfoFile info;
  info.spin_count = static_cast<std::int16_t>(n);
  int functions = 0;
  for (int k = 0; k <= n; ++k) {
    info.block_size[k] = static_cast<double>(energies[k].size());
    info.block_fz[k] = n / 2.0 - k;
    functions += static_cast<int>(energies[k].size());
  }
  info.function_count = static_cast<std::int16_t>(functions);
  write_info_file(info_file(name), info);
  for (int k = 0; k <= n; ++k) {
    const int m = static_cast<int>(energies[k].size());
    BlockVector d{};
    BlockMatrix z{};
    for (int i = 1; i <= m; ++i) {
      d[i] = energies[k][i - 1];
      z[i][i] = 1;
    }
    if (m == 1) {
      BlockMatrix h{};
      h[1][1] = d[1];
      write_hamiltonian_block(sub_block_file(name, k + 1), 1, h);
    } else {
      write_result_block(sub_block_file(name, k + 1), m, d, z);
    }
  }
}

inline void write_lines(const std::string& name, const std::vector<LineEntry>& entries) {
  DataWriter out{line_file(name)};
  for (const LineEntry& entry : entries) {
    out.write_number(entry.code);
    out.write_number(entry.frequency);
    out.write_number(entry.intensity);
  }
  out.commit();
}

/// Every transition from a level l of sub-block k-1 to a level u of sub-block k, with the
/// intensity the function gives it.
inline std::vector<LineEntry> all_transitions(const Energies& energies,
                                              const std::function<double(int u, int l)>& intensity) {
  std::vector<LineEntry> entries;
  int first_lower = 1;
  for (std::size_t k = 1; k < energies.size(); ++k) {
    const int first_upper = first_lower + static_cast<int>(energies[k - 1].size());
    for (std::size_t i = 0; i < energies[k - 1].size(); ++i) {
      for (std::size_t j = 0; j < energies[k].size(); ++j) {
        const int l = first_lower + static_cast<int>(i);
        const int u = first_upper + static_cast<int>(j);
        entries.push_back({encode_transition_code(u, l), energies[k - 1][i] - energies[k][j], intensity(u, l)});
      }
    }
    first_lower = first_upper;
  }
  return entries;
}

/// A whole data set: levels and every transition, each of intensity 0.25.
inline void write_data_set(const std::string& name, const Energies& energies) {
  write_levels(name, energies);
  write_lines(name, all_transitions(energies, [](int, int) { return 0.25; }));
}

/// N spins: sub-block k holds C(N, k) levels at 100 Hz × Fz plus a few hertz that keep them apart.
inline Energies ladder(int n) {
  Energies energies(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    const int m = static_cast<int>(std::lround(std::tgamma(n + 1) / (std::tgamma(k + 1) * std::tgamma(n - k + 1))));
    for (int j = 0; j < m; ++j) energies[k].push_back(100.0 * (n / 2.0 - k) - 3.0 * j);
  }
  return energies;
}

/// KRV6 on the in-memory console (session.h), its transfers recorded.
using Session = krv::test::Session<Krv6>;

}  // namespace krv::levels::test
