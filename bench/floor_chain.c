// floor_chain.c -- the floor of the whole calculation on this machine, for time_calculation.sh
//
// One static program, copied as krv2, krv3 and krv4, that does what the chain must do besides
// its own work: krv2 reads the hand-over file, the info file and the six Hamiltonian sub-block
// files and replaces those with their result content; krv3 reads the parameter file and the
// eight sub-block files and writes the line file; krv4 reads the parameter, info and line files
// and waits for one key. Each hands over to the next by exec, found beside its own executable;
// each file is read through a window of 32 KiB and replaced as the data-file writer replaces it
// (a window at a time into a temporary in the folder, exchanged with the old file, which is then
// removed). The bytes written are those the real chain wrote, taken from the folder FLOOR_FILES
// names; reading them there is part of the floor.
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/// The window every file is read through and written from, as the data-file reader and writer
/// do: one buffer of the same size, whose pages are faulted in once.
static char window[32 << 10];

static int open_or_exit(const char* name) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) {
    perror(name);
    exit(1);
  }
  return fd;
}

static void read_file(const char* name) {
  int fd = open_or_exit(name);
  struct stat status;
  if (fstat(fd, &status) != 0) exit(1);
  for (;;) {
    ssize_t count = read(fd, window, sizeof window);
    if (count < 0) exit(1);
    if ((size_t)count < sizeof window) break;  // a short read: the file's end
  }
  close(fd);
}

/// The file `name` replaced by the bytes of the file of that name in FLOOR_FILES, a window at a
/// time.
static void replace_file(const char* name) {
  char source[4096];
  snprintf(source, sizeof source, "%s/%s", getenv("FLOOR_FILES"), name);
  int from = open_or_exit(source);
  char temporary[] = "./.krvXXXXXX";
  int fd = mkstemp(temporary);
  if (fd < 0) exit(1);
  for (;;) {
    ssize_t count = read(from, window, sizeof window);
    if (count < 0 || write(fd, window, (size_t)count) != count) exit(1);
    if ((size_t)count < sizeof window) break;
  }
  close(from);
  if (fchmod(fd, 0644) != 0 || close(fd) != 0) exit(1);
  if (renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_EXCHANGE) == 0) {
    unlink(temporary);
  } else if (rename(temporary, name) != 0) {
    exit(1);
  }
}

static void hand_over_to(const char* program) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length < 0) exit(1);
  self[length] = 0;
  char target[4096];
  snprintf(target, sizeof target, "%s/%s", dirname(self), program);
  char* arguments[] = {target, NULL};
  execv(target, arguments);
  perror(target);
  exit(1);
}

int main(int argc, char** argv) {
  (void)argc;
  const char* slash = strrchr(argv[0], '/');
  const char* me = slash ? slash + 1 : argv[0];
  char name[64];
  read_file("scratch.nmr");
  if (strcmp(me, "krv2") == 0) {
    read_file("SEVEN.inf");
    for (int b = 2; b <= 7; ++b) {
      snprintf(name, sizeof name, "SEVEN.%d", b);
      read_file(name);
      replace_file(name);
    }
    hand_over_to("krv3");
  } else if (strcmp(me, "krv3") == 0) {
    read_file("SEVEN.0");
    for (int b = 1; b <= 8; ++b) {
      snprintf(name, sizeof name, "SEVEN.%d", b);
      read_file(name);
    }
    replace_file("SEVEN.lin");
    hand_over_to("krv4");
  } else {
    read_file("SEVEN.0");
    read_file("SEVEN.inf");
    read_file("SEVEN.lin");
    char key;
    if (read(STDIN_FILENO, &key, 1) != 1) return 2;
  }
  return 0;
}
