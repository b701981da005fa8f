// line_file.cpp -- the transition code, the transition count, and the line file read and stored
#include "line_file.h"

#include <array>
#include <cmath>

#include "data_reader.h"
#include "data_writer.h"
#include "data_file_values.h"
#include "failure.h"
#include "number_form.h"

namespace krv {

double encode_transition_code(int upper, int lower) {
  const double fraction = static_cast<double>(static_cast<float>(lower) / 1000.0f);
  return static_cast<double>(upper) + fraction;
}

StatePair decode_transition_code(float code) {
  const float u = std::floor(code);
  // State numbers are 16-bit integers: a code beyond them is an overflow, as it would be in the
  // integer target, and never an out-of-range conversion.
  if (!(u >= -32768.0f && u <= 32767.0f)) {
    throw Failure("transition code: overflow");
  }
  const float l = std::trunc((code - u) * 1000.0f + 0.1f);
  return StatePair{static_cast<int>(u), static_cast<int>(l)};
}

std::int16_t transition_count(std::span<const float> sizes) {
  float count = 0;
  for (std::size_t k = 1; k < sizes.size(); ++k) {
    const float product = std::nearbyint(sizes[k] * sizes[k - 1]);
    count = std::nearbyint(count + product);
    // A count beyond the 16-bit range is an overflow, as it would be in the integer target.
    if (!(count >= 0 && count <= 32767)) throw Failure("transition count: overflow");
  }
  return static_cast<std::int16_t>(count);
}

template <typename Real>
LineTableOf<Real> read_line_file(const std::string& file_name, int count) {
  DataReader in(file_name);
  return read_line_file<Real>(in, count);
}
template LineTableOf<float> read_line_file<float>(const std::string&, int);
template LineTableOf<double> read_line_file<double>(const std::string&, int);

template <typename Real>
LineTableOf<Real> read_line_file(DataReader& in, int count) {
  const std::string& file_name = in.name();
  if (count < 0 || count > kMaxLines) {
    throw Failure(file_name + ": " + std::to_string(count) + " lines; the line table holds " +
                  std::to_string(kMaxLines));
  }
  LineTableOf<Real> table;
  table.entries.resize(static_cast<std::size_t>(count));
  for (LineEntryOf<Real>& entry : table.entries) {
    std::array<Real, 3> values;  // the code, the frequency, the intensity
    read_values<Real>(in, values);
    entry.code = values[0];
    entry.frequency = values[1];
    entry.intensity = values[2];
    // The reason names the file; it is put together only when the sum in fact fails.
    table.intensity_sum = table.intensity_sum + entry.intensity;
    if (!std::isfinite(table.intensity_sum)) checked(table.intensity_sum, file_name + ": sum of intensities");
  }
  return table;
}
template LineTableOf<float> read_line_file<float>(DataReader&, int);
template LineTableOf<double> read_line_file<double>(DataReader&, int);

void write_line_entry(DataWriter& out, const LineEntry& entry) {
  out.write_number(entry.code);
  out.write_number(entry.frequency);
  out.write_number(entry.intensity);
}

void write_line_file(const std::string& file_name, std::span<const SingleLineEntry> entries) {
  DataWriter out{file_name};
  for (const SingleLineEntry& entry : entries) {
    write_line_entry(out, {static_cast<double>(entry.code), static_cast<double>(entry.frequency),
                           static_cast<double>(entry.intensity)});
  }
  out.commit();
}

}  // namespace krv
