// file_names.h -- names that become file names, and text quoted in a failure's reason
//
// check_data_set_name()  refuses a name that cannot be the stem of a file name
// check_data_set_place() refuses a name whose files would not lie in the current folder
// check_file_name()      refuses a file name holding a control character
// visible_text()         a text as it may stand in the one line of a failure's reason
#pragma once

#include <string>
#include <string_view>

namespace krv {

/// Refuses (Failure) a data-set name that cannot be the stem of the data set's files in the
/// current folder: one that names files elsewhere (check_data_set_place()), and one holding a
/// NUL byte or another control character (the system would cut a file name short at a NUL: "TE"
/// for "TE\0ST.0").
void check_data_set_name(std::string_view name);
/// Refuses (Failure) a data-set name whose files would not be the current folder's own: an empty
/// one (they would be the hidden ".0", ".inf") and one holding "/" (they would lie in another
/// folder). A name holding a control character opens no file at all; it is refused at use.
void check_data_set_place(std::string_view name);

/// A file name holding a control character never reaches the system, which would take a NUL
/// as its end and open or replace another file: a Failure.
void check_file_name(const std::string& name);

/// The text as one line of a failure report: control characters as \xNN, and a long text cut
/// short, so that a binary file or a stray name cannot garble the error trap's line.
std::string visible_text(std::string_view text);

}  // namespace krv
