// handover.cpp -- "scratch.nmr", read at start-up and written before a transfer
#include "handover.h"

#include <filesystem>

#include "data_reader.h"
#include "data_writer.h"
#include "failure.h"
#include "file_names.h"

namespace krv {

namespace fs = std::filesystem;

Handover read_handover() {
  const std::string name(kHandoverFile);
  std::error_code error;
  if (!fs::exists(name, error)) {
    throw Failure(name + ": no hand-over file in this folder; start the suite with koriven");
  }
  DataReader in(name);
  Handover values;
  values.pause_flag = in.read_integer();
  values.auto_read_flag = in.read_integer();
  values.data_set_name = in.read_line();
  try {
    check_data_set_place(values.data_set_name);
  } catch (const Failure& refused) {
    throw Failure(name + ": " + refused.what());
  }
  return values;
}

void write_handover(const Handover& values) {
  DataWriter out{fs::path(kHandoverFile)};
  out.write_number(values.pause_flag);
  out.write_number(values.auto_read_flag);
  out.write_line(values.data_set_name);
  // Most programs hand over what they were handed: the file is then left as it is.
  out.commit_unless_same();
}

}  // namespace krv
