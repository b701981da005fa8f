// Replacing a data file: what stands in the target's place (a file, a link, nothing, a folder),
// the mode the new file gets, and the hand-over file left as it is when it holds the same bytes
// (unless the write would fail).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "data_file.h"
#include "failure.h"
#include "test_support.h"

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

}  // namespace
}  // namespace krv
