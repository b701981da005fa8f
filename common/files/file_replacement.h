// file_replacement.h -- a file replaced whole: afterwards it is either the new one or the old one,
//                       never a part of either
//
// FileReplacement             a replacement under way: a temporary beside the file, written piece
//                             by piece, then put in the file's place in one step
// replace_file()              the file replaced whole by bytes
// replace_file_unless_same()  the same, but a file that holds them already is left as it is
// Durability                  whether a replaced file is flushed to the disk
// FileIdentity                what stands under a file name, to tell whether another program replaced it
// note_file_read()            the readers' record of the files this program read
// OnlyIfUnchangedSinceRead    a replacement refused when the file changed since this program read it
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace krv {

/// What stands under a file name: its device and inode, its size and its modification time to
/// the nanosecond. A file another program replaced (a new inode) or wrote (a new time or size)
/// since has another identity.
struct FileIdentity {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::uintmax_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file `status` describes.
FileIdentity identity_of(const struct stat& status);

/// Records that this program read the file under `name`, as `identity` (DataReader does, for
/// every file it opens): what a guarded replacement of it must find there.
void note_file_read(const std::string& name, const FileIdentity& identity);

/// Forgets that this program read `file_name`: what it took from the file did not reach its
/// tables (a load that failed part-way), so the file counts as not read.
void forget_file_read(const std::string& file_name);

/// While it lives, a replacement of the file `file_name` (DataWriter, replace_file()) is refused
/// with a Failure naming the file, which stays as it is, unless the file under that name is the
/// very one this program last read there (or last put there): when another program has replaced
/// or written it since, writing now would lose what that program wrote. A file this program has
/// not read is refused as well, for what is written was not read from it.
class OnlyIfUnchangedSinceRead {
 public:
  explicit OnlyIfUnchangedSinceRead(std::string file_name);
  ~OnlyIfUnchangedSinceRead();
  OnlyIfUnchangedSinceRead(const OnlyIfUnchangedSinceRead&) = delete;
  OnlyIfUnchangedSinceRead& operator=(const OnlyIfUnchangedSinceRead&) = delete;

 private:
  std::string file_name_;
};

/// Whether a replaced file is flushed to the disk: a file that holds what a person typed is,
/// before it takes the old one's place, and its folder after; a file that can be calculated
/// again is left to the system's usual write-back, which costs nothing while the program waits.
enum class Durability { derived, flushed };

/// The temporary lives in the target's folder, so that the rename replaces the file in one step.
/// Its name says whose it is (".krv", the process id, "-", six letters or digits) and stays short
/// whatever the target's name: a target name of the longest length the system allows must not
/// make the temporary's name too long. The first replacement of a program in a folder removes the
/// temporaries there of programs no longer running (killed while they wrote). The temporary is
/// made with the mode the new file gets (the old file's when that was a regular file or a link to
/// one, else 0666 less the umask: a device's mode, such as that of a link to /dev/null, is no
/// data file's), so that no mode needs setting afterwards unless the umask takes away some of it.
/// Unless it took the target's place, the temporary is removed when the replacement goes.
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
  /// The temporary given its mode where the umask took some of it away, flushed to the disk when
  /// `durability` asks it, closed (some file systems report a full disk only here) and put in the
  /// target's place, unless the target is guarded (OnlyIfUnchangedSinceRead) and changed since it
  /// was read. A Failure naming the target when any of it fails, the target then as it was; also
  /// when the old file cannot be removed after the exchange (the new file being in place), or
  /// when the folder of a flushed file cannot be flushed after the rename.
  void finish(Durability durability);

 private:
  /// The new file's mode and whether something stands in the target's place, from one look at it.
  void look_at_target();
  void make_temporary();
  bool set_mode();
  /// Its data on the disk; errno is set when that fails.
  bool flush();
  /// What the temporary is now, before it is closed; true when it could be looked at.
  bool look(FileIdentity& identity) const;
  bool close();
  bool rename_to_target();

  std::string target_;
  std::string folder_;     // the target's, where the temporary lives
  std::string path_;       // the temporary's
  mode_t mode_ = 0;        // the mode the new file gets
  bool exchange_ = false;  // a file or a symbolic link stands in the target's place
  int fd_ = -1;
  bool renamed_ = false;
  int left_behind_ = 0;    // the errno of the old file's removal after the exchange, when it failed
};

/// Replaces the file whole by `bytes`: a FileReplacement, written and finished. A failure leaves
/// the old file byte for byte and no temporary behind (Failure naming the file).
void replace_file(const std::filesystem::path& path, std::string_view bytes,
                  Durability durability = Durability::derived);
/// replace_file(), unless the file is a regular file that holds exactly `bytes` already.
void replace_file_unless_same(const std::filesystem::path& path, std::string_view bytes);

}  // namespace krv
