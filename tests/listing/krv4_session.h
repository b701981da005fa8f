// krv4_session.h -- a KRV4 with scripted keyboard input, and small data sets written in the
// test's folder, for the tests of its commands
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogue.h"
#include "memory_console.h"
#include "handover.h"
#include "info_file.h"
#include "krv4.h"
#include "parameter_file.h"
#include "session.h"
#include "test_support.h"

namespace krv::listing {

/// The pause as the screen shows it when it waits.
inline const std::string kPause = "\nHit <Return> to continue.\n";
/// The top of each cycle of the command loop.
inline const std::string kPrompt = "\f\nCommand ('M' for menu):  ";

/// KRV4 on the in-memory console (session.h); pauses are suppressed unless the test asks for
/// them.
using Session = test::Session<Krv4>;

/// One line-file entry as the file spells it.
struct LineText {
  std::string code, frequency, intensity;
};

/// The line file `name`.lin from the entries as spelt.
inline void write_line_text(const std::string& name, const std::vector<LineText>& entries) {
  std::string text;
  for (const LineText& entry : entries) text += entry.code + "\r\n" + entry.frequency + "\r\n" + entry.intensity + "\r\n";
  test::write_file(line_file(name), text);
}

/// The parameter and info files of an n-spin data set `name`: 100 MHz, shift of spin s = s ppm
/// (100·s Hz), J(s,t) = s + t/10 Hz, and the basis functions sub-block by sub-block (sub-block b
/// holds those with b-1 beta spins; within one, in increasing order of the bit pattern whose bit
/// n-s stands for a beta spin s). `sizes` replaces the sub-block sizes of both files when given.
inline void write_spin_files(const std::string& name, int n, std::vector<double> sizes = {}) {
  ParameterSet set;
  set.spin_count = static_cast<std::int16_t>(n);
  set.spectrometer_mhz = 100;
  for (int s = 1; s <= n; ++s) {
    set.shift_ppm[s] = s;
    set.shift_hz[s] = 100.0 * s;
    for (int t = s + 1; t <= n; ++t) set.coupling_hz[s][t] = set.coupling_hz[t][s] = s + t / 10.0;
  }
  int f = 0;
  for (int betas = 0; betas <= n; ++betas) {
    int size = 0;
    for (int pattern = 0; pattern < (1 << n); ++pattern) {
      if (__builtin_popcount(static_cast<unsigned>(pattern)) != betas) continue;
      ++f;
      ++size;
      for (int s = 1; s <= n; ++s) set.basis[f][s] = (pattern >> (n - s)) & 1 ? -0.5 : 0.5;
    }
    set.block_size[betas] = sizes.empty() ? size : sizes[static_cast<std::size_t>(betas)];
  }
  write_parameter_file(parameter_file(name), set);

  InfoFile info;
  info.spin_count = set.spin_count;
  info.function_count = static_cast<std::int16_t>(1 << n);
  for (int k = 0; k <= n; ++k) {
    info.block_size[k] = set.block_size[k];
    info.block_fz[k] = n / 2.0 - k;
  }
  write_info_file(info_file(name), info);
}

/// `count` entries of no particular meaning: codes 2.001, frequencies falling from 100 Hz by 1 Hz,
/// intensity .5.
inline std::vector<LineText> plain_lines(int count) {
  std::vector<LineText> entries;
  for (int i = 0; i < count; ++i) entries.push_back({" 2.001 ", " " + std::to_string(100 - i) + " ", " .5 "});
  return entries;
}

}  // namespace krv::listing
