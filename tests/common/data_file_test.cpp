// Reading data files field by field, and writing them whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data_file.h"
#include "failure.h"
#include "number_form.h"
#include "test_support.h"

namespace krv {
namespace {

namespace fs = std::filesystem;

using test::failure_text;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

/// Every file of a folder with its bytes.
using FolderContent = std::map<std::string, std::string>;
FolderContent files_in(const fs::path& folder) {
  FolderContent files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test::read_file(entry.path());
  }
  return files;
}

/// What changed between two looks at a folder, as "changed TEST.0, added .krv1a2b3c"; empty when
/// nothing did.
std::string changes(const FolderContent& before, const FolderContent& after) {
  std::string report;
  const auto note = [&](const char* what, const std::string& name) {
    report += (report.empty() ? "" : ", ") + std::string(what) + " " + name;
  };
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now == after.end()) note("removed", name);
    else if (now->second != bytes) note("changed", name);
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) note("added", name);
  }
  return report;
}

/// What a child reports when its preparation (a size limit, another user) is not possible here.
constexpr std::string_view kCannotPrepare = "cannot prepare the child";

/// Runs `action` in a child process after `prepare` and returns the text of the Failure it
/// raised, "no failure", or how the child ended. A child that blocks is ended after 20 seconds,
/// so that a reader that waits for ever fails the test instead of hanging it.
std::string failure_in_child(const std::function<bool()>& prepare, const std::function<void()>& action) {
  int report_pipe[2];
  if (::pipe(report_pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(report_pipe[0]);
    ::alarm(20);
    std::string report;
    if (!prepare()) {
      report = kCannotPrepare;
    } else {
      try {
        action();
        report = "no failure";
      } catch (const Failure& failure) {
        report = failure.what();
      } catch (const std::exception& other) {
        report = std::string("not a Failure: ") + other.what();
      }
    }
    const ssize_t ignored = ::write(report_pipe[1], report.data(), report.size());
    static_cast<void>(ignored);
    ::_exit(0);
  }
  ::close(report_pipe[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t count; (count = ::read(report_pipe[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    report.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(report_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
  return report;
}

/// A child that reads a file that never ends must not take the machine's memory with it (the
/// sanitizers reserve address space of their own and cannot run under such a limit).
bool bounded_memory() {
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
#else
  return true;
#endif
}

// Root may write any file, so the write protection is tried as an ordinary user: a root test
// process writes through a child that has become "nobody".
constexpr uid_t kNobody = 65534;
bool running_as_root() { return ::geteuid() == 0; }
uid_t ordinary_user() { return running_as_root() ? kNobody : ::geteuid(); }
/// In a child: drop root's rights; true when the child is now an ordinary user.
bool become_ordinary_user() {
  if (!running_as_root()) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}
/// Gives a file to the user the child becomes.
void give_to_ordinary_user(const char* name) {
  if (running_as_root()) {
    ASSERT_EQ(::chown(name, ordinary_user(), static_cast<gid_t>(-1)), 0) << name;
  }
}

TEST(data_reader, general_form_values_with_d_and_e_exponents) {
  test::TempFolder folder;
  test::write_file("TEST.lin", " 5.002 \r\n-1D+20 \r\n 1.5E-07 \r\n 2.5d3 \r\n-.25 \r\n 3 \r\n");
  DataReader reader("TEST.lin");
  EXPECT_EQ(reader.read_number(), 5.002);
  EXPECT_EQ(reader.read_number(), -1e20);
  EXPECT_EQ(reader.read_number(), 1.5e-7);
  EXPECT_EQ(reader.read_number(), 2500.0);
  EXPECT_EQ(reader.read_number(), -0.25);
  EXPECT_EQ(reader.read_integer(), 3);
  EXPECT_TRUE(reader.at_end());
}

TEST(data_reader, hand_over_file_reads_number_number_line) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {
      {"CR LF", " 1 \r\n 0 \r\nmy set\r\n"},
      {"LF", " 1 \n 0 \nmy set\n"},
      {"CR", " 1 \r 0 \rmy set\r"},
      {"CR without blanks", "1\r0\rmy set\r"},
      {"no line end at the end", "1\n0\nmy set"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::write_file("scratch.nmr", c.bytes);
    DataReader reader("scratch.nmr");
    EXPECT_EQ(reader.read_integer(), 1) << c.label;
    EXPECT_EQ(reader.read_integer(), 0) << c.label;
    EXPECT_EQ(reader.read_line(), "my set") << c.label;
    EXPECT_TRUE(reader.at_end()) << c.label;
  }
}

TEST(data_reader, blanks_commas_and_line_ends_separate_fields) {
  test::TempFolder folder;
  test::write_file("TEST.0", "  1,2   3\r\n\r\n\n  4 ,5\n6,\r\nname line\r\n 7");
  DataReader reader("TEST.0");
  for (int expected = 1; expected <= 6; ++expected) EXPECT_EQ(reader.read_number(), expected);
  // After 6 the comma ends the field, the line end stays: the name line is the rest of that line.
  EXPECT_EQ(reader.read_line(), "");
  EXPECT_EQ(reader.read_line(), "name line");
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.read_number(), 7);
  EXPECT_TRUE(reader.at_end());
}

TEST(data_reader, failures_name_the_file) {
  test::TempFolder folder;
  EXPECT_EQ(failure_text([] { DataReader reader("TEST.0"); }), std::string("TEST.0: ") + std::strerror(ENOENT));

  test::write_file("TEST.inf", " 2 \r\n \r\n");
  DataReader short_file("TEST.inf");
  EXPECT_EQ(short_file.read_number(), 2);
  EXPECT_TRUE(short_file.at_end());
  EXPECT_EQ(failure_text([&] { short_file.read_number(); }), "TEST.inf: end of file before a value");

  test::write_file("TEST.1", " 1 \r\nabc\r\n 1.5.2 \r\n\x01\x7F\r\n");
  DataReader bad_field("TEST.1");
  EXPECT_EQ(bad_field.read_number(), 1);
  EXPECT_EQ(failure_text([&] { bad_field.read_number(); }), "TEST.1: not a number: abc");
  EXPECT_EQ(failure_text([&] { bad_field.read_number(); }), "TEST.1: not a number: 1.5.2");
  EXPECT_EQ(failure_text([&] { bad_field.read_number(); }), "TEST.1: not a number: \\x01\\x7F");

  // A field or a line of any length would be copied whole: both are bounded, and a long field is
  // shown cut short.
  test::write_file("TEST.4",
                   std::string(kMaxNumberField, '0') + "\r\n" + std::string(kMaxNumberField + 1, '0') + "\r\n");
  DataReader long_fields("TEST.4");
  EXPECT_EQ(long_fields.read_number(), 0);
  EXPECT_EQ(failure_text([&] { long_fields.read_number(); }),
            "TEST.4: not a number: " + std::string(40, '0') + "...");
  test::write_file("TEST.5", std::string(kMaxLine, 'x') + "\r\n" + std::string(kMaxLine + 1, 'x'));
  DataReader long_lines("TEST.5");
  EXPECT_EQ(long_lines.read_line().size(), kMaxLine);
  EXPECT_EQ(failure_text([&] { long_lines.read_line(); }), "TEST.5: line longer than 4096 characters");

  test::write_file("TEST.2", " 32767 \r\n 32768 \r\n");
  DataReader counts("TEST.2");
  EXPECT_EQ(counts.read_integer(), 32767);
  EXPECT_EQ(failure_text([&] { counts.read_integer(); }), "TEST.2: overflow: 32768");

  test::write_file("TEST.3", "");
  DataReader empty("TEST.3");
  EXPECT_TRUE(empty.at_end());
  EXPECT_EQ(failure_text([&] { empty.read_line(); }), "TEST.3: end of file before a value");
}

/// What one read gave: a value's bits, a line, whether the file is at its end, or a failure.
struct ReadOutcome {
  std::string what;
  bool operator==(const ReadOutcome&) const = default;
};

enum class ReadKind { number, single, integer, line, end };

ReadOutcome read_once(DataReader& reader, ReadKind kind) {
  try {
    switch (kind) {
      case ReadKind::number: return {"number " + std::to_string(std::bit_cast<std::uint64_t>(reader.read_number()))};
      case ReadKind::single: return {"single " + std::to_string(std::bit_cast<std::uint32_t>(reader.read_single()))};
      case ReadKind::integer: return {"integer " + std::to_string(reader.read_integer())};
      case ReadKind::line: return {"line " + reader.read_line()};
      case ReadKind::end: return {reader.at_end() ? "at end" : "not at end"};
    }
  } catch (const Failure& failure) {
    return {std::string("failure ") + failure.what()};
  }
  return {};
}

// The reader holds a window of the file and moves it on as it reads. Through the smallest
// window, a file of some hundred kilobytes of every kind of field and separator (fields, blank
// runs and a field that are longer than the window, lines up to and beyond the longest, every
// line end) reads exactly as through a window that holds the whole file: every value, line,
// failure and end of file.
TEST(data_reader, reads_alike_through_any_window) {
  std::mt19937_64 random(20261224);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  static const char* const kLineEnds[] = {"\r\n", "\n", "\r", " \r\n", ",", "  ,  ", "\t\r\n"};
  std::string text;
  std::vector<ReadKind> reads;
  std::uniform_real_distribution<double> component(-1, 1);
  while (text.size() < 700'000) {
    switch (pick(12)) {
      case 0: case 1: case 2: case 3: {  // a value of a data file, as written
        const double value = component(random) * std::pow(10.0, static_cast<double>(pick(40)) - 20);
        text += general_form(value) + kLineEnds[pick(std::size(kLineEnds))];
        reads.push_back(pick(2) ? ReadKind::number : ReadKind::single);
        break;
      }
      case 4: {  // a value of a single-precision table
        text += general_form(static_cast<float>(component(random) * 3000)) + "\r\n";
        reads.push_back(ReadKind::single);
        break;
      }
      case 5:
        text += general_form(static_cast<int>(random() % 70'000) - 35'000) + "\r\n";
        reads.push_back(ReadKind::integer);
        break;
      case 6: {  // a line, now and then one too long
        const std::size_t length = pick(30) == 0 ? kMaxLine - 2 + pick(5) : pick(80);
        std::string line(length, ' ');
        for (char& c : line) c = static_cast<char>(' ' + pick(95));
        text += line + kLineEnds[pick(3)];
        reads.push_back(ReadKind::line);
        break;
      }
      case 7: {  // a run of blanks and line ends: now and then longer than the window, or about
                 // as long as the reader looks ahead, so that a field starts near the window's end
        const std::size_t length = pick(60) == 0 ? 9000 + pick(9000) : pick(4) == 0 ? 4096 + pick(128) : pick(40);
        text += std::string(length, pick(2) ? ' ' : '\n');
        if (pick(2)) reads.push_back(ReadKind::end);
        break;
      }
      case 8:  // a field too long for a number, now and then longer than the window
        text += std::string(pick(40) == 0 ? 10'000 + pick(10'000) : kMaxNumberField - 1 + pick(4), '7') + "\r\n";
        reads.push_back(ReadKind::number);
        break;
      case 9:
        text += "1.5.2 abc\r\n";
        reads.push_back(ReadKind::single);
        reads.push_back(ReadKind::number);
        break;
      case 10:  // digits beyond the quick way's, and exponents of every width
        text += " 123456789012345678901234.5e-3 \r\n 1d+300 \r\n-2.5E-320\r\n";
        reads.insert(reads.end(), {ReadKind::number, ReadKind::number, ReadKind::number});
        break;
      default:
        reads.push_back(static_cast<ReadKind>(pick(5)));
        break;
    }
  }
  test::TempFolder folder;
  test::write_file("TEST.0", text);
  DataReader whole("TEST.0", text.size() + 1);
  DataReader windowed("TEST.0", kSmallestWindow);
  int failures = 0;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const ReadOutcome expected = read_once(whole, reads[i]);
    failures += expected.what.rfind("failure", 0) == 0;
    ASSERT_EQ(read_once(windowed, reads[i]).what, expected.what) << "read " << i << " of " << reads.size();
  }
  // To the end of the file and beyond it.
  for (int i = 0; i < 20; ++i) {
    const auto kind = static_cast<ReadKind>(i % 5);
    ASSERT_EQ(read_once(windowed, kind).what, read_once(whole, kind).what) << "past the end, read " << i;
  }
  EXPECT_TRUE(whole.at_end());
  // Most reads give values; enough fail to hold the failures of both readers against each other.
  EXPECT_GT(reads.size(), 3'000u);
  EXPECT_GT(failures, 100);
  EXPECT_LT(failures, static_cast<int>(reads.size()) / 2);
}

// A field that ends just before, at or just after the end of the window the reader holds: after
// a first value, blanks of every length about as long as the reader looks ahead (the longest
// line) and about as long as its window, then a value of every form.
TEST(data_reader, a_field_at_every_place_of_the_window) {
  test::TempFolder folder;
  const std::string fields[] = {"413.8733551975120", "-1.711837640955127D-02", "123456789012345678901234"};
  std::vector<std::size_t> lengths;
  for (std::size_t blanks = kMaxLine - 50; blanks < kMaxLine + 250; ++blanks) lengths.push_back(blanks);
  for (std::size_t blanks = kSmallestWindow - 300; blanks < kSmallestWindow + 100; ++blanks) lengths.push_back(blanks);
  for (const std::size_t blanks : lengths) {
    for (const std::string& field : fields) {
      test::write_file("TEST.0", " 1 \r\n" + std::string(blanks, ' ') + field + " \r\n 2 \r\n");
      DataReader reader("TEST.0", kSmallestWindow);
      ASSERT_EQ(reader.read_number(), 1) << blanks;
      ASSERT_EQ(reader.read_number(), *parse_number(field)) << blanks << " blanks before " << field;
      ASSERT_EQ(reader.read_integer(), 2) << blanks;
      ASSERT_TRUE(reader.at_end()) << blanks;
    }
  }
}

// Only regular files of a sensible size are read: a FIFO would wait for a writer for ever, and
// a device such as /dev/zero never ends.
TEST(data_reader, refuses_what_is_not_a_data_file) {
  struct Case {
    const char* label;
    const char* name;
    void (*make)(const char* name);
    std::string failure;
  };
  const Case cases[] = {
      {"FIFO", "TEST.0", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0644), 0); }, "TEST.0: not a regular file"},
      {"link to /dev/zero", "TEST.1", [](const char* name) { fs::create_symlink("/dev/zero", name); },
       "TEST.1: not a regular file"},
      {"folder", "TEST.2", [](const char* name) { fs::create_directory(name); }, "TEST.2: not a regular file"},
      {"file larger than any data file", "TEST.3",
       [](const char* name) {
         test::write_file(name, "");
         fs::resize_file(name, kMaxDataFile + 1);  // sparse: no disk space taken
       },
       std::string("TEST.3: ") + std::strerror(EFBIG)},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    c.make(c.name);
    EXPECT_EQ(failure_in_child(bounded_memory, [&] { DataReader reader(c.name); }), c.failure) << c.label;
  }
}

// The system takes a NUL as the end of a file name: "TE\0ST.0" would open "TE". Every other
// control character is refused as well.
TEST(data_set_name, control_characters_are_refused_for_every_file) {
  struct Case {
    const char* label;
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"NUL", std::string("TE\0ST", 5), "TE\\x00ST"},
      {"CR", "TE\rST", "TE\\x0DST"},
      {"escape", "TE\x1B[2J", "TE\\x1B[2J"},
      {"DEL", "TE\x7FST", "TE\\x7FST"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::write_file("TE", " 1 \r\n");  // what a name cut short at the NUL would reach
    const auto before = files_in(folder.path());
    EXPECT_EQ(failure_text([&] { check_data_set_name(c.name); }),
              c.shown + ": the data-set name holds a control character")
        << c.label;
    const std::string file_failure = c.shown + ".0: the file name holds a control character";
    EXPECT_EQ(failure_text([&] { DataReader reader(c.name + ".0"); }), file_failure) << c.label;
    EXPECT_EQ(failure_text([&] {
                DataWriter writer(c.name + ".0");
                writer.write_number(2);
                writer.commit();
              }),
              file_failure)
        << c.label;
    EXPECT_EQ(changes(before, files_in(folder.path())), "") << c.label;
  }
  for (const std::string name : {"TEST", "my set", "Gr\xC3\xB6\xC3\x9F" "e", "null"}) {
    EXPECT_NO_THROW(check_data_set_name(name)) << name;
  }
}

TEST(data_writer, lines_end_in_cr_lf_and_numbers_in_general_form) {
  test::TempFolder folder;
  DataWriter writer("TEST.0");
  writer.write_number(0.5);
  writer.write_number(-0.25f);
  writer.write_number(1e20);
  writer.write_number(1e20f);
  writer.write_number(3);
  writer.write_number(std::int16_t{-7});
  writer.write_line("null");
  writer.commit();
  EXPECT_EQ(test::read_file("TEST.0"), " .5 \r\n-.25 \r\n 1D+20 \r\n 1E+20 \r\n 3 \r\n-7 \r\nnull\r\n");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.0"});

  DataReader reader("TEST.0");
  EXPECT_EQ(reader.read_number(), 0.5);
  EXPECT_EQ(reader.read_number(), -0.25);
  EXPECT_EQ(reader.read_number(), 1e20);
  EXPECT_EQ(reader.read_number(), 1e20);
  EXPECT_EQ(reader.read_integer(), 3);
  EXPECT_EQ(reader.read_integer(), -7);
  EXPECT_EQ(reader.read_line(), "null");
  EXPECT_TRUE(reader.at_end());
}

TEST(data_writer, replaces_the_old_file_whole) {
  test::TempFolder folder;
  test::write_file("TEST.0", std::string(1000, 'x'));
  DataWriter writer("TEST.0");
  writer.write_number(1);
  writer.commit();
  EXPECT_EQ(test::read_file("TEST.0"), " 1 \r\n");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.0"});
}

// The temporary file has a short name of its own: a target name of the longest length the file
// system allows is written like any other.
TEST(data_writer, names_up_to_the_longest_file_name) {
  test::TempFolder folder;
  const int name_max = static_cast<int>(::pathconf(".", _PC_NAME_MAX));
  ASSERT_GT(name_max, 12);
  for (const int length : {name_max - 12, name_max - 2, name_max}) {
    const std::string name = std::string(static_cast<std::size_t>(length) - 2, 'A') + ".0";
    DataWriter writer(name);
    writer.write_number(length);
    EXPECT_NO_THROW(writer.commit()) << length;
    EXPECT_EQ(test::read_file(name), " " + std::to_string(length) + " \r\n") << length;
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{name}) << length;
    fs::remove(name);
  }
  DataWriter too_long(std::string(static_cast<std::size_t>(name_max) - 1, 'A') + ".0");
  too_long.write_number(1);
  EXPECT_NE(failure_text([&] { too_long.commit(); }).find(std::strerror(ENAMETOOLONG)), std::string::npos);
  EXPECT_TRUE(names_in(folder.path()).empty());
}

// Every way a write can fail leaves the folder as it was: the old file byte for byte and no
// temporary. Each write runs in a child, which may be limited in file size (the disk-full case
// without mocks: with SIGXFSZ ignored the write fails with EFBIG instead of ending the child) or
// run as an ordinary user.
TEST(data_writer, failing_write_leaves_the_old_file_and_no_temporary) {
  struct Case {
    const char* label;
    const char* target;
    bool as_ordinary_user;
    rlim_t size_limit;  // 0: none
    bool needs_root;    // a file of another user can only be made by root
    void (*prepare)(const fs::path& folder);
    int error;
  };
  static const std::string old_bytes = " 3 \r\n 300 \r\n" + std::string(500, '7') + "\r\n";
  const Case cases[] = {
      {"write-protected file", "TEST.0", true, 0, false,
       [](const fs::path& folder) {
         test::write_file("TEST.0", old_bytes);
         give_to_ordinary_user("TEST.0");
         fs::permissions("TEST.0", fs::perms(0444));
         fs::permissions(folder, fs::perms(0777));
       },
       EACCES},
      {"file of another user", "TEST.0", true, 0, true,
       [](const fs::path& folder) {
         test::write_file("TEST.0", old_bytes);
         fs::permissions("TEST.0", fs::perms(0644));
         fs::permissions(folder, fs::perms(0777));
       },
       EACCES},
      {"write-protected folder", "TEST.0", true, 0, false,
       [](const fs::path& folder) {
         test::write_file("TEST.0", old_bytes);
         give_to_ordinary_user("TEST.0");
         fs::permissions(folder, fs::perms(0555));
       },
       EACCES},
      {"missing folder", "nowhere/TEST.0", false, 0, false, [](const fs::path&) {}, ENOENT},
      {"file-size limit", "TEST.1", false, 4096, false,
       [](const fs::path&) { test::write_file("TEST.1", old_bytes); }, EFBIG},
  };
  std::vector<std::string> not_tried;
  for (const auto& c : cases) {
    if (c.needs_root && !running_as_root()) {
      std::cerr << "not run without root: " << c.label << "\n";
      continue;
    }
    test::TempFolder folder;
    c.prepare(folder.path());
    const auto before = files_in(folder.path());
    const auto prepare_child = [&] {
      if (c.size_limit != 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.size_limit, c.size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
      }
      return !c.as_ordinary_user || become_ordinary_user();
    };
    // Within one window the file is written on commit; a larger one a window at a time, and
    // the failure of its first write is raised on commit all the same.
    for (const int numbers : {2000, 40'000}) {
      const std::string failure = failure_in_child(prepare_child, [&] {
        DataWriter writer(c.target);
        for (int i = 0; i < numbers; ++i) writer.write_number(i * 0.001);
        writer.commit();
      });
      if (failure == kCannotPrepare) {
        not_tried.push_back(c.label);
        break;
      }
      EXPECT_EQ(failure, std::string(c.target) + ": " + std::strerror(c.error)) << c.label << ", " << numbers;
      EXPECT_EQ(changes(before, files_in(folder.path())), "") << c.label << ", " << numbers;
    }
    fs::permissions(folder.path(), fs::perms(0755));  // so that the folder can be removed
  }
  if (!not_tried.empty()) {
    std::string labels;
    for (const auto& label : not_tried) labels += " [" + label + "]";
    GTEST_SKIP() << "cannot become an ordinary user here:" << labels;
  }
}

// A file of many windows: the same bytes as the number forms and lines give one after the other,
// also for a line longer than the window; the old file stays until commit(), and a writer that
// goes without commit() leaves it and no temporary.
TEST(data_writer, a_file_of_many_windows) {
  test::TempFolder folder;
  test::write_file("TEST.lin", " old \r\n");
  std::string expected;
  {
    DataWriter writer("TEST.lin");
    for (int i = 0; i < 30'000; ++i) {
      const double value = (i - 15'000) * 0.123456789;
      writer.write_number(value);
      expected += general_form(value) + "\r\n";
      if (i == 10'000) {
        const std::string long_line(3 * kFileWindow + 7, 'n');
        writer.write_line(long_line);
        expected += long_line + "\r\n";
      }
    }
    writer.write_number(static_cast<float>(2.5));
    expected += general_form(2.5f) + "\r\n";
    EXPECT_EQ(test::read_file("TEST.lin"), " old \r\n");
    writer.commit();
  }
  EXPECT_GT(expected.size(), 10 * kFileWindow);
  EXPECT_EQ(test::read_file("TEST.lin"), expected);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.lin"});
  {
    DataWriter abandoned("TEST.lin");
    for (int i = 0; i < 30'000; ++i) abandoned.write_number(i * 0.5);
  }
  EXPECT_EQ(test::read_file("TEST.lin"), expected);
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.lin"});
}

// The write protection is the file's: an ordinary user replaces a file of its own.
TEST(data_writer, an_ordinary_user_replaces_its_own_file) {
  test::TempFolder folder;
  test::write_file("TEST.0", " 1 \r\n");
  give_to_ordinary_user("TEST.0");
  fs::permissions(folder.path(), fs::perms(0777));
  const std::string failure = failure_in_child(become_ordinary_user, [] {
    DataWriter writer("TEST.0");
    writer.write_number(2);
    writer.commit();
  });
  fs::permissions(folder.path(), fs::perms(0755));
  if (failure == kCannotPrepare) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(failure, "no failure");
  EXPECT_EQ(test::read_file("TEST.0"), " 2 \r\n");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"TEST.0"});
}

}  // namespace
}  // namespace krv
