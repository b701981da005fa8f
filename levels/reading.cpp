// reading.cpp -- RD: the levels from the info file and the sub-block files, the transitions from
// the line file, read into fresh tables that replace the loaded ones once all files are read
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "data_set.h"
#include "data_set_question.h"
#include "data_file.h"
#include "failure.h"
#include "info_file.h"
#include "krv6.h"
#include "line_file.h"
#include "number_form.h"
#include "sub_block_file.h"
#include "yes_no_question.h"

namespace krv::levels {

namespace {

/// nearest(x): rounded to the nearest integer, halves away from zero.
int nearest(float x) { return static_cast<int>(std::lround(x)); }

void announce(Console& console, const std::string& file_name) { console.write_line("Reading in file " + file_name); }

/// N, NF and the sub-block sizes. The reader refuses a spin count outside 1..7, a function count
/// other than 2^N and sizes that are not whole numbers of at most 35 adding up to NF, so the level
/// tables below are never written past their 128 entries.
void read_sizes(const std::string& file_name, LevelTables& tables) {
  // The Fz values stored after the sizes are not read: KRV6 forms its own.
  const SingleInfoFile info = read_info_file<float>(file_name, InfoExtent::through_sizes);
  tables.spin_count = info.spin_count;
  tables.function_count = info.function_count;
  tables.block_size = info.block_size;
}

/// F(k): N/2 for every level of sub-block 1, one less for each sub-block after it.
void form_level_fz(LevelTables& tables) {
  float z = static_cast<float>(tables.spin_count) * 0.5f + 1;
  int k = 0;
  for (int s = 0; s <= tables.spin_count; ++s) {
    z = z - 1;
    for (int j = 1; j <= nearest(tables.block_size[s]); ++j) tables.fz[++k] = z;
  }
}

/// E(k) from the eigenvalues of sub-block files 1..N+1, sub-block after sub-block. Each file must
/// hold as many eigenvalues as the info file's size of its sub-block: the Fz values and the
/// columns of the levels are laid out by those sizes.
void read_level_energies(Console& console, const std::string& data_set, LevelTables& tables) {
  int k = 0;
  for (int s = 1; s <= tables.spin_count + 1; ++s) {
    const std::string name = sub_block_file(data_set, s);
    announce(console, name);
    const SingleSubBlockResult block =
        read_result_block<float>(name, nearest(tables.block_size[s - 1]), ResultExtent::eigenvalues);
    for (int i = 1; i <= block.size; ++i) tables.energy[k + i] = block.energy[i];
    k += block.size;
  }
}

void find_extremes(LevelTables& tables) {
  tables.energy_maximum = tables.energy[1];
  tables.energy_minimum = tables.energy[1];
  for (int k = 1; k <= tables.function_count; ++k) {
    if (tables.energy[k] > tables.energy_maximum) tables.energy_maximum = tables.energy[k];
    if (tables.energy[k] < tables.energy_minimum) tables.energy_minimum = tables.energy[k];
  }
  tables.fz_top = tables.fz[1];
  tables.fz_bottom = tables.fz[tables.function_count];
}

/// A value read in double precision, rounded to the single precision KRV6 keeps it in; beyond
/// that range it is an overflow.
float rounded_to_single(double value, const std::string& file_name) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
    throw Failure(file_name + ": overflow: " + general_form(value));
  }
  return static_cast<float>(value);
}

/// The transitions of the line file. The file is opened (and its first window read) before its
/// "Reading in file " line is shown, so a missing line file shows none. Its values are read in double precision: the
/// frequency is not used, so only the code and the intensity must fit single precision. A
/// transition whose code names a level beyond NF could not be drawn between two levels and is
/// refused.
void read_transitions(Console& console, const std::string& data_set, LevelTables& tables) {
  const std::string name = line_file(data_set);
  DataReader in(name);
  announce(console, name);
  const LineTable lines = read_line_file<double>(in, tables.transition_count);
  tables.transitions.clear();
  tables.transitions.reserve(lines.entries.size());
  for (const LineEntry& line : lines.entries) {
    const SingleLineEntry entry{rounded_to_single(line.code, name), 0, rounded_to_single(line.intensity, name)};
    const StatePair pair = decode_transition_code(entry.code);
    for (int level : {pair.lower, pair.upper}) {
      if (level < 1 || level > tables.function_count) {
        throw Failure(name + ": transition code " + std::to_string(entry.code) + " names level " +
                      std::to_string(level) + " of " + std::to_string(tables.function_count));
      }
    }
    tables.transitions.push_back(Transition{static_cast<std::int16_t>(pair.lower),
                                            static_cast<std::int16_t>(pair.upper), entry.intensity});
  }
}

/// X(k): the levels of each sub-block spread evenly across the 640 columns.
void form_level_columns(LevelTables& tables) {
  int k = 0;
  for (int s = 0; s <= tables.spin_count; ++s) {
    const int m = nearest(tables.block_size[s]);
    const float w = 640.0f / static_cast<float>(m + 1);
    for (int j = 1; j <= m; ++j) tables.column[++k] = static_cast<std::int16_t>(nearest(static_cast<float>(j) * w));
  }
}

}  // namespace

LevelTables read_levels(Console& console, const std::string& data_set) {
  LevelTables tables;
  const std::string info = info_file(data_set);
  announce(console, info);
  read_sizes(info, tables);
  form_level_fz(tables);
  read_level_energies(console, data_set, tables);
  find_extremes(tables);
  tables.transition_count =
      transition_count(std::span<const float>(tables.block_size.data(), static_cast<std::size_t>(tables.spin_count) + 1));
  read_transitions(console, data_set, tables);
  form_level_columns(tables);
  return tables;
}

void load_levels(Krv6& krv6) {
  Console& console = krv6.console;
  console.write_lines({"", "Now reading in needed information.", "", ""});
  krv6.levels = read_levels(console, krv6.data_set_name);
  console.write_lines({"", "Preliminary reading finished."});
  krv6.pause();
}

void read_data(Krv6& krv6) {
  Console& console = krv6.console;
  const YesNoQuestion specify{.question = "Do you need to specify the data set name? ",
                              .opening = Opening::cleared_screen,
                              .lines = {"Ready for relevant information from the disk.", ""}};
  if (ask_yes_no(console, specify)) {
    console.write_line();
    krv6.data_set_name = ask_data_set_name(console, "Enter data set name:  ");
  }
  load_levels(krv6);
}

}  // namespace krv::levels
