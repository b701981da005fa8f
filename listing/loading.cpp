// loading.cpp -- R and U: the data set read from its parameter, info and line files, and the
// line table read again
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "data_file.h"
#include "data_set_question.h"
#include "failure.h"
#include "info_file.h"
#include "krv4.h"
#include "parameter_file.h"
#include "transitions.h"

namespace krv::listing {

namespace {

/// A file name of the list R shows, after a tab to column 5.
void show_file_name(Console& console, const std::string& file_name) {
  console.move_to_column(5);
  console.write_line(file_name);
}

/// The spin parameters and the basis table; the sub-block sizes come from the info file.
DataSet read_spin_parameters(const std::string& file_name) {
  const SingleParameterSet set = read_parameter_file<float>(file_name, ParameterExtent::through_basis);
  DataSet data;
  data.spin_count = set.spin_count;
  data.spectrometer_mhz = set.spectrometer_mhz;
  data.shift_ppm = set.shift_ppm;
  data.coupling_hz = set.coupling_hz;
  for (int i = 1; i <= set.spin_count; ++i) data.coupling_hz[i][i] = set.shift_hz[i];
  data.basis = set.basis;
  data.function_count = calculation::function_count_of(set.spin_count);
  return data;
}

/// N, NF and the sub-block sizes from the info file. Its N replaces the parameter file's, so the
/// two must agree: the basis table was read for the parameter file's N.
void read_sub_block_sizes(const std::string& file_name, DataSet& data) {
  const SingleInfoFile info = read_info_file<float>(file_name);
  if (info.spin_count != data.spin_count) {
    throw Failure(file_name + ": " + std::to_string(info.spin_count) + " spins; the parameter file has " +
                  std::to_string(data.spin_count));
  }
  data.function_count = info.function_count;
  data.block_size = info.block_size;
}

/// What `read` returns. When it fails, the line file `file_name` counts as not read: the table
/// then holds other lines than that file (another data set's, or none), which S must not store in
/// its place.
template <typename Read>
auto reading_lines_of(const std::string& file_name, Read read) {
  try {
    return read();
  } catch (const Failure&) {
    forget_file_read(file_name);
    throw;
  }
}

}  // namespace

void read_data_set(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({"", "Ready to retrieve information from disk.", ""});
  if (strict_question(console, "Do you need to specify the data set name? ")) {
    console.write_line();
    // The name changes even when the files of the new data set then fail to load.
    krv4.data_set_name = ask_data_set_name(console, "Enter data set name:  ");
  }
  load_data_set(krv4);
}

void load_data_set(Krv4& krv4) {
  Console& console = krv4.console;
  const std::string& name = krv4.data_set_name;
  console.write_lines({"", "Now reading in the following:", ""});

  auto [data, lines] = reading_lines_of(line_file(name), [&] {
    show_file_name(console, parameter_file(name));
    DataSet data = read_spin_parameters(parameter_file(name));

    show_file_name(console, info_file(name));
    read_sub_block_sizes(info_file(name), data);

    const auto sizes = std::span<const float>(data.block_size).first(static_cast<std::size_t>(data.spin_count) + 1);
    data.transition_count = transition_count(sizes);

    show_file_name(console, line_file(name));
    return std::pair(data, read_line_file(line_file(name), data.transition_count));
  });

  // All three files are complete: the new data set replaces the old one as a whole.
  krv4.data = data;
  krv4.lines = std::move(lines);

  console.write_lines({"", "Reading from disk completed.", ""});
  krv4.pause();
}

void retrieve_lines(Krv4& krv4) {
  Console& console = krv4.console;
  console.clear_screen();
  console.write_lines({
      "",
      "Ready to retrieve lines from disk.  If unsorted lines remain on disk, this is",
      " the same as unsorting.",
      "",
  });
  krv4.pause();
  const std::string file_name = line_file(krv4.data_set_name);
  console.write_line("Retrieving " + file_name);
  // Only the lines are read, with the transition count of the data set loaded; before the first
  // load that count is 0, and no file is opened.
  if (krv4.data.transition_count > 0) {
    krv4.lines = reading_lines_of(file_name, [&] { return read_line_file(file_name, krv4.data.transition_count); });
  }
  console.write_lines({"", "Retrieval completed."});
  krv4.pause();
}

}  // namespace krv::listing
