// krv5_fixture.h -- a KRV5 against the in-memory console, with a line table put in place, and
// the checks the plotting tests share
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "graphics_screen.h"
#include "krv5.h"
#include "session.h"
#include "test_support.h"

namespace krv::plotting::test {

/// KRV5 on the in-memory console (session.h): pauses suppressed and data set "TEST" unless the
/// test starts it otherwise.
using Session = krv::test::Session<Krv5>;

/// The state RD would leave: frequency, limits in Hz, lines (frequency, intensity).
inline void load(Krv5& krv5, float spectrometer_mhz, float high_hz, float low_hz,
                 const std::vector<std::pair<float, float>>& lines) {
  krv5.data.spectrometer_mhz = spectrometer_mhz;
  krv5.high_limit_hz = high_hz;
  krv5.low_limit_hz = low_hz;
  krv5.lines.clear();
  for (const auto& [frequency, intensity] : lines) krv5.lines.push_back(SingleLineEntry{2.001f, frequency, intensity});
  krv5.data.transition_count = static_cast<std::int16_t>(lines.size());
}

using krv::test::failure_text;

/// True when the character cells from (row, column) on hold exactly the glyphs of `text`.
inline bool cells_read(const GraphicsScreen& screen, int row, int column, std::string_view text) {
  GraphicsScreen expected;
  expected.write_text(row, column, text);
  const int last_column = std::min(column + static_cast<int>(text.size()) - 1, GraphicsScreen::kTextColumns);
  for (int y = 8 * (row - 1); y < 8 * row; ++y) {
    for (int x = 8 * (column - 1); x < 8 * last_column; ++x) {
      if (screen.pixel(x, y) != expected.pixel(x, y)) return false;
    }
  }
  return true;
}

/// The rows set in column x, top to bottom.
inline std::vector<int> rows_set(const GraphicsScreen& screen, int x) {
  std::vector<int> rows;
  for (int y = 0; y < GraphicsScreen::kHeight; ++y) {
    if (screen.pixel(x, y)) rows.push_back(y);
  }
  return rows;
}

}  // namespace krv::plotting::test
