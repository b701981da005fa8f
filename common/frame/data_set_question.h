// data_set_question.h -- the question for a data-set name, asked until the name can name files here
//
// ask_data_set_name()  a data-set name question, asked again until the name can name files here
#pragma once

#include <string>
#include <string_view>

namespace krv {

class Console;

/// The line question `prompt` for a data-set name. A name that cannot be the stem of files in
/// the current folder (empty, holding "/" or a control character) gets one line saying why, and
/// the question again.
std::string ask_data_set_name(Console& console, std::string_view prompt);

}  // namespace krv
