// data_writer.cpp -- writing data files whole, a window at a time
#include "data_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure.h"
#include "file_names.h"
#include "file_replacement.h"
#include "number_form.h"

namespace krv {

DataWriter::DataWriter(std::filesystem::path path) : path_(std::move(path)), window_(kFileWindow) {
  check_file_name(path_.string());
}

DataWriter::~DataWriter() = default;

void DataWriter::write_window() {
  const std::string_view bytes(window_.data(), size_);
  size_ = 0;
  if (!failure_.empty()) return;  // the first failure stands; nothing more is written
  const std::string name = path_.string();
  try {
    if (!temporary_) temporary_ = std::make_unique<FileReplacement>(name);
  } catch (const Failure& refused) {
    // Refused or not made: commit() reports it, after everything the program does before it,
    // as for a file written at once.
    failure_ = refused.what();
    return;
  }
  if (!temporary_->append(bytes)) failure_ = file_failure(name, errno).what();
}

void DataWriter::write_number(double value) {
  char* const start = room(kLongestGeneralForm + 2);
  char* end = write_general_form(value, start);
  *end++ = '\r';
  *end++ = '\n';
  size_ += static_cast<std::size_t>(end - start);
}

void DataWriter::write_number(float value) {
  char* const start = room(kLongestGeneralForm + 2);
  char* end = write_general_form(value, start);
  *end++ = '\r';
  *end++ = '\n';
  size_ += static_cast<std::size_t>(end - start);
}

void DataWriter::write_number(int value) { write_line(general_form(value)); }

void DataWriter::write_line(std::string_view text) {
  // A text longer than the window goes a window at a time.
  while (!text.empty()) {
    if (size_ == window_.capacity()) write_window();
    const std::size_t piece = std::min(text.size(), window_.capacity() - size_);
    std::memcpy(window_.data() + size_, text.data(), piece);
    size_ += piece;
    text.remove_prefix(piece);
  }
  char* const end = room(2);
  end[0] = '\r';
  end[1] = '\n';
  size_ += 2;
}

void DataWriter::commit(Durability durability) {
  const std::string_view rest(window_.data(), size_);
  if (!temporary_ && failure_.empty()) {
    replace_file(path_, rest, durability);  // the usual data file: within one window
    return;
  }
  if (failure_.empty()) {
    if (!temporary_->append(rest)) {
      failure_ = file_failure(path_.string(), errno).what();
    } else {
      try {
        temporary_->finish(durability);
        size_ = 0;
        return;
      } catch (const Failure& failure) {
        failure_ = failure.what();
      }
    }
  }
  temporary_.reset();  // the temporary removed before the failure is raised
  throw Failure(failure_);
}

void DataWriter::commit_unless_same() {
  if (temporary_ || !failure_.empty()) {
    commit();  // larger than any file it could be the same as
    return;
  }
  replace_file_unless_same(path_, std::string_view(window_.data(), size_));
}

}  // namespace krv
