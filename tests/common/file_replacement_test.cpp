// Replacing a data file: what stands in the target's place (a file, a link, nothing, a folder),
// the mode the new file gets, the hand-over file left as it is when it holds the same bytes
// (unless the write would fail), a file changed by another program since it was read, the old
// file that cannot be removed, and which files reach the disk before they replace the old ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data_file.h"
#include "failure.h"
#include "parameter_file.h"
#include "test_support.h"

// fsync and unlink of this test program, in front of the C library's: fsync notes what it
// flushes, and unlink fails on request for the temporaries' names, as a removal that the system
// refuses after the exchange would.
namespace {
std::vector<std::string>* flushed_paths = nullptr;
bool refuse_temporary_removal = false;
}  // namespace

extern "C" int fsync(int fd) {
  if (flushed_paths != nullptr) {
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    flushed_paths->push_back(length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?");
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int unlink(const char* path) {
  if (refuse_temporary_removal && std::filesystem::path(path).filename().string().starts_with(".krv")) {
    errno = EBUSY;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

namespace krv {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct stat status_of(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(::lstat(name.c_str(), &status), 0) << name;
  return status;
}

void write_data_file(const std::string& name, double value) {
  DataWriter writer(name);
  writer.write_number(value);
  writer.commit();
}

TEST(file_replacement, a_file_is_replaced_by_a_new_one_with_its_mode) {
  test::TempFolder folder;
  // 0666 keeps bits the usual umask takes away; 0640 none.
  for (const mode_t mode : {mode_t{0640}, mode_t{0666}, mode_t{0600}}) {
    test::write_file("TEST.1", std::string(3000, 'x'));
    ASSERT_EQ(::chmod("TEST.1", mode), 0);
    const ino_t old_inode = status_of("TEST.1").st_ino;
    write_data_file("TEST.1", 0.5);
    EXPECT_EQ(test::read_file("TEST.1"), " .5 \r\n");
    const struct stat replaced = status_of("TEST.1");
    EXPECT_TRUE(S_ISREG(replaced.st_mode));
    EXPECT_EQ(replaced.st_mode & 07777, mode);
    EXPECT_NE(replaced.st_ino, old_inode);  // a new file, whole, in the old one's place
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.1"}) << "a temporary or the old file is left";
  }
}

TEST(file_replacement, a_new_file_gets_the_usual_mode) {
  test::TempFolder folder;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  write_data_file("NEW.0", 2);
  EXPECT_EQ(test::read_file("NEW.0"), " 2 \r\n");
  EXPECT_EQ(status_of("NEW.0").st_mode & 07777, 0666 & ~mask);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"NEW.0"});
}

TEST(file_replacement, a_link_is_replaced_and_what_it_led_to_is_left) {
  test::TempFolder folder;
  test::write_file("ELSEWHERE", "kept\n");
  fs::create_symlink("ELSEWHERE", "LINK.0");
  write_data_file("LINK.0", 3);
  EXPECT_TRUE(S_ISREG(status_of("LINK.0").st_mode));
  EXPECT_EQ(test::read_file("LINK.0"), " 3 \r\n");
  EXPECT_EQ(test::read_file("ELSEWHERE"), "kept\n");
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"ELSEWHERE", "LINK.0"}));
}

TEST(file_replacement, a_folder_in_the_place_is_refused_and_left) {
  test::TempFolder folder;
  fs::create_directory("TEST.2");
  test::write_file("TEST.2/inside", "x");
  EXPECT_THROW(write_data_file("TEST.2", 4), Failure);
  EXPECT_TRUE(fs::is_directory("TEST.2"));
  EXPECT_EQ(test::read_file("TEST.2/inside"), "x");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.2"});
}

TEST(file_replacement, the_same_bytes_leave_the_file_as_it_is) {
  test::TempFolder folder;
  const auto hand_over = [](const std::string& name) {
    DataWriter writer("scratch.nmr");
    writer.write_number(1);
    writer.write_number(0);
    writer.write_line(name);
    writer.commit_unless_same();
  };
  hand_over("SEVEN");  // no file yet: written
  EXPECT_EQ(test::read_file("scratch.nmr"), " 1 \r\n 0 \r\nSEVEN\r\n");
  const ino_t first = status_of("scratch.nmr").st_ino;
  hand_over("SEVEN");  // the same bytes: the very same file
  EXPECT_EQ(status_of("scratch.nmr").st_ino, first);
  hand_over("OTHER");  // other bytes: replaced
  EXPECT_EQ(test::read_file("scratch.nmr"), " 1 \r\n 0 \r\nOTHER\r\n");
  EXPECT_NE(status_of("scratch.nmr").st_ino, first);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"scratch.nmr"});
}

/// How a child ended that wrote the hand-over bytes " 1 ", " 0 ", "SEVEN" with
/// commit_unless_same() after `prepare`.
enum class ChildWrite { refused, written, not_prepared };

ChildWrite hand_over_in_child(bool (*prepare)()) {
  const pid_t child = ::fork();
  if (child < 0) return ChildWrite::not_prepared;
  if (child == 0) {
    if (!prepare()) ::_exit(3);
    try {
      DataWriter writer("scratch.nmr");
      writer.write_number(1);
      writer.write_number(0);
      writer.write_line("SEVEN");
      writer.commit_unless_same();
    } catch (const Failure&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return ChildWrite::not_prepared;
  switch (WEXITSTATUS(status)) {
    case 0: return ChildWrite::refused;
    case 1: return ChildWrite::written;
    default: return ChildWrite::not_prepared;
  }
}

TEST(file_replacement, a_write_protected_file_is_refused_even_with_the_same_bytes) {
  test::TempFolder folder;
  test::write_file("scratch.nmr", " 1 \r\n 0 \r\nSEVEN\r\n");
  ASSERT_EQ(::chmod("scratch.nmr", 0444), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  // Root may write any file: the check runs as an ordinary user then, in a child.
  const ChildWrite result = hand_over_in_child([] {
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
  });
  ::chmod(folder.path().c_str(), 0755);
  if (result == ChildWrite::not_prepared) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(result, ChildWrite::refused) << "not refused";
  EXPECT_EQ(test::read_file("scratch.nmr"), " 1 \r\n 0 \r\nSEVEN\r\n");
}

TEST(file_replacement, the_same_bytes_beyond_the_file_size_limit_fail_as_a_write_would) {
  test::TempFolder folder;
  test::write_file("scratch.nmr", " 1 \r\n 0 \r\nSEVEN\r\n");
  const ChildWrite result = hand_over_in_child([] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  ASSERT_NE(result, ChildWrite::not_prepared);
  EXPECT_EQ(result, ChildWrite::refused) << "not refused";
  EXPECT_EQ(test::read_file("scratch.nmr"), " 1 \r\n 0 \r\nSEVEN\r\n");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"scratch.nmr"});
}

TEST(file_replacement, a_link_to_a_device_comes_back_with_a_new_files_mode) {
  // /dev/null is writable by all; the data file that replaces the link to it must not be.
  test::TempFolder folder;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  fs::create_symlink("/dev/null", "NULL.lin");
  write_data_file("NULL.lin", 5);
  const struct stat replaced = status_of("NULL.lin");
  EXPECT_TRUE(S_ISREG(replaced.st_mode));
  EXPECT_EQ(replaced.st_mode & 07777, 0666 & ~mask);
}

/// The file `name` replaced by another program, as krv3 does: a new file renamed into its place.
void replaced_by_another_program(const std::string& name, const std::string& bytes) {
  test::write_file(name + ".other", bytes);
  fs::rename(name + ".other", name);
}

TEST(file_replacement, a_guarded_file_changed_since_it_was_read_is_refused) {
  struct Case {
    const char* what;
    void (*meanwhile)();  // what happens between the read and the replacement
    bool refused;
  };
  const Case cases[] = {
      {"unchanged", [] {}, false},
      {"replaced by another program", [] { replaced_by_another_program("TEST.lin", " 2 \r\n"); }, true},
      {"written in place, longer", [] { test::write_file("TEST.lin", " 1 \r\n 2 \r\n"); }, true},
      {"removed", [] { fs::remove("TEST.lin"); }, true},
      {"never read", [] { forget_file_read("TEST.lin"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    test::write_file("TEST.lin", " 1 \r\n");
    { DataReader in("TEST.lin"); }
    c.meanwhile();
    const std::string before = fs::exists("TEST.lin") ? test::read_file("TEST.lin") : "";
    const OnlyIfUnchangedSinceRead guard("TEST.lin");
    if (c.refused) {
      const std::string reason = test::failure_text([] { write_data_file("TEST.lin", 9); });
      EXPECT_TRUE(reason.starts_with("TEST.lin: ")) << reason;
      EXPECT_EQ(fs::exists("TEST.lin") ? test::read_file("TEST.lin") : "", before);
      EXPECT_EQ(names_in(folder.path()).size(), fs::exists("TEST.lin") ? 1u : 0u) << "a temporary is left";
    } else {
      write_data_file("TEST.lin", 9);
      EXPECT_EQ(test::read_file("TEST.lin"), " 9 \r\n");
    }
  }
}

TEST(file_replacement, a_guarded_file_this_program_wrote_may_be_written_again) {
  test::TempFolder folder;
  test::write_file("TEST.2", " 1 \r\n");
  { DataReader in("TEST.2"); }
  const OnlyIfUnchangedSinceRead guard("TEST.2");
  write_data_file("TEST.2", 2);
  // Larger than the writer's window, through the temporary written as the text grows.
  DataWriter writer("TEST.2");
  for (int i = 0; i < 20000; ++i) writer.write_number(i);
  writer.commit();
  EXPECT_EQ(test::lines_of("TEST.2").size(), 20000u);
  replaced_by_another_program("TEST.2", " 3 \r\n");
  EXPECT_THROW(write_data_file("TEST.2", 4), Failure);
  EXPECT_EQ(test::read_file("TEST.2"), " 3 \r\n");
}

TEST(file_replacement, an_unguarded_file_is_replaced_whatever_happened_to_it) {
  // The hand-over file and the parameter file: what a program writes there is its own.
  test::TempFolder folder;
  test::write_file("scratch.nmr", " 0 \r\n");
  { DataReader in("scratch.nmr"); }
  replaced_by_another_program("scratch.nmr", " 1 \r\n");
  write_data_file("scratch.nmr", 2);
  EXPECT_EQ(test::read_file("scratch.nmr"), " 2 \r\n");
}

TEST(file_replacement, an_old_file_that_cannot_be_removed_is_reported) {
  test::TempFolder folder;
  test::write_file("TEST.lin", "old\r\n");
  refuse_temporary_removal = true;
  const std::string reason = test::failure_text([] { write_data_file("TEST.lin", 7); });
  refuse_temporary_removal = false;
  EXPECT_TRUE(reason.starts_with("TEST.lin: replaced, but the old file stays behind as .krv")) << reason;
  EXPECT_EQ(test::read_file("TEST.lin"), " 7 \r\n");  // the new file is in place all the same
}

TEST(file_replacement, only_the_parameter_file_is_flushed_to_the_disk) {
  // Flushed: the new file before it takes the old one's place, then the folder that holds it.
  test::TempFolder folder;
  const std::string folder_path = fs::canonical(folder.path()).string();
  std::vector<std::string> flushed;
  flushed_paths = &flushed;
  ParameterSet set;
  set.spin_count = 1;
  set.spectrometer_mhz = 100;
  set.block_size[0] = set.block_size[1] = 1;
  write_parameter_file("TEST.0", set);
  write_parameter_file("TEST.0", set);  // and when it replaces an old one
  const std::vector<std::string> after_parameters = flushed;
  write_data_file("TEST.lin", 1);
  DataWriter large("TEST.1");
  for (int i = 0; i < 20000; ++i) large.write_number(i);
  large.commit();
  flushed_paths = nullptr;

  ASSERT_EQ(after_parameters.size(), 4u);
  for (const std::size_t file : {0u, 2u}) {
    EXPECT_TRUE(after_parameters[file].starts_with(folder_path + "/.krv")) << after_parameters[file];
    EXPECT_EQ(after_parameters[file + 1], folder_path);
  }
  EXPECT_EQ(flushed.size(), after_parameters.size()) << "a derived file was flushed";
}

}  // namespace
}  // namespace krv
