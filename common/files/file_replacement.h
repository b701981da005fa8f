// file_replacement.h -- a file replaced whole: afterwards it is either the new one or the old one,
//                       never a part of either
//
// FileReplacement             a replacement under way: a temporary beside the file, written piece
//                             by piece, then put in the file's place in one step
// replace_file()              the file replaced whole by bytes
// replace_file_unless_same()  the same, but a file that holds them already is left as it is
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace krv {

/// The temporary lives in the target's folder, so that the rename replaces the file in one step,
/// under a short name of its own (".krv" and six letters or digits): a target name of the longest
/// length the system allows must not make the temporary's name too long. It is made with the mode
/// the new file gets (the old file's, else 0666 less the umask), so that no mode needs setting
/// afterwards unless the umask takes away some of it. Unless it took the target's place, the
/// temporary is removed when the replacement goes.
class FileReplacement {
 public:
  /// Looks at the target and makes the temporary; a Failure naming the target when it cannot be
  /// looked at (other than by its absence), when an existing file is one the user may not write
  /// (the rename needs only the folder's permission, but a write-protected file, or another
  /// user's, must stay as it is, as writing it in place would), or when no temporary can be made.
  explicit FileReplacement(const std::string& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  /// Bytes added to the temporary; false with errno set when the write fails.
  bool append(std::string_view bytes);
  /// The temporary given its mode where the umask took some of it away, closed (some file
  /// systems report a full disk only here) and put in the target's place; false with errno set
  /// when any of it fails, the target then as it was.
  bool finish();

 private:
  /// The new file's mode and whether something stands in the target's place, from one look at it.
  void look_at_target();
  void make_temporary();
  bool set_mode();
  bool close();
  bool rename_to_target();

  std::string target_;
  std::string path_;       // the temporary's
  mode_t mode_ = 0;        // the mode the new file gets
  bool exchange_ = false;  // a file or a symbolic link stands in the target's place
  int fd_ = -1;
  bool renamed_ = false;
};

/// Replaces the file whole by `bytes`: a FileReplacement, written and finished. A failure leaves
/// the old file byte for byte and no temporary behind (Failure naming the file).
void replace_file(const std::filesystem::path& path, std::string_view bytes);
/// replace_file(), unless the file is a regular file that holds exactly `bytes` already.
void replace_file_unless_same(const std::filesystem::path& path, std::string_view bytes);

}  // namespace krv
