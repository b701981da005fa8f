// loading.cpp -- RD: the sub-block sizes from the info file, the spectrometer frequency from the
// parameter file, and the line table from the line file
#include <span>
#include <string>
#include <utility>

#include "data_file.h"
#include "data_set_question.h"
#include "info_file.h"
#include "failure.h"
#include "krv5.h"
#include "number_form.h"
#include "parameter_file.h"
#include "yes_no_question.h"

namespace krv::plotting {

void read_data_set(Krv5& krv5) {
  Console& console = krv5.console;
  // Any other key asks again, without a beep.
  if (ask_yes_no(console, {.question = "Ready to enter in spectrum lines.  Data set name needed? ",
                           .opening = Opening::cleared_screen})) {
    console.write_line();
    // The name changes even when the files of the new data set then fail to load.
    krv5.data_set_name = ask_data_set_name(console, "Enter data set name: ");
  }
  load_data_set(krv5);
}

void load_data_set(Krv5& krv5) {
  Console& console = krv5.console;
  const std::string& name = krv5.data_set_name;
  DataSet data;

  // Each file is opened before its progress line is shown and read after it: a missing file ends
  // in the trap before its line, a damaged one after the line that names it.
  // Of the info file the spin count, the function count and the sub-block sizes are read.
  {
    DataReader in(info_file(name));
    console.write_lines({"", "Reading in file " + info_file(name)});
    const SingleInfoFile info = read_info_file<float>(in, InfoExtent::through_sizes);
    data.spin_count = info.spin_count;
    data.block_size = info.block_size;
  }

  // Of the parameter file only the spin count (not used) and the frequency are read.
  {
    DataReader in(parameter_file(name));
    console.write_lines({"", "Getting spectrometer frequency."});
    data.spectrometer_mhz = read_parameter_file<float>(in, ParameterExtent::through_frequency).spectrometer_mhz;
  }

  const auto sizes = std::span<const float>(data.block_size).first(static_cast<std::size_t>(data.spin_count) + 1);
  data.transition_count = transition_count(sizes);
  console.write_lines({"", general_form(data.spin_count) + "spins", general_form(data.transition_count) + "transitions", ""});

  // More than the 3003 entries of the line table is refused by the reader.
  SingleLineTable lines;
  {
    DataReader in(line_file(name));
    console.write_lines({"", "Reading in file " + line_file(name)});
    lines = read_line_file(in, data.transition_count);
  }

  // Every RD sets the limits to 10 ppm and 0 ppm; 10 x SF is formed in single precision.
  const float high_limit_hz = checked(10 * data.spectrometer_mhz, "high frequency limit");

  // All three files are complete: the new data set replaces the old one as a whole.
  krv5.data = data;
  krv5.lines = std::move(lines.entries);
  krv5.high_limit_hz = high_limit_hz;
  krv5.low_limit_hz = 0;

  console.write_lines({"", "Spectrum lines now loaded."});
  krv5.pause();
}

}  // namespace krv::plotting
