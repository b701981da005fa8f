// fuzz_support.h -- what the fuzz targets share: the input taken apart, a scratch folder, and
// the checks that end the run
//
// FuzzInput      the leading bytes of an input as choices, the rest as a file or typed text
// ScratchFolder  one temporary folder per process, removed when the process ends normally
// InFolder       the current folder changed for one input and changed back
// expect()       aborts with a message when an invariant does not hold (the fuzzer's finding)
// agrees_in_single()  a float read straight from a field against the double read of it
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

/// The entry point each target defines; libFuzzer calls it, and so does the corpus replay of the
/// normal build.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace krv::fuzz {

/// Aborts when the invariant does not hold: an abort is a crash to libFuzzer, which keeps the input.
inline void expect(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

/// Takes choices from the front of the input; what is left over is the payload.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

  /// The next byte, 0 once the input is used up.
  std::uint8_t take_byte() {
    if (text_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(text_.front());
    text_.remove_prefix(1);
    return byte;
  }
  /// Two bytes, low byte first.
  std::uint16_t take_u16() {
    const std::uint16_t low = take_byte();
    return static_cast<std::uint16_t>(low | (take_byte() << 8));
  }
  /// Up to `count` bytes.
  std::string_view take(std::size_t count) {
    const std::string_view part = text_.substr(0, count);
    text_.remove_prefix(part.size());
    return part;
  }
  std::string_view rest() const { return text_; }

 private:
  std::string_view text_;
};

/// One temporary folder for the whole run of a fuzzer, so that writing an input costs one file.
class ScratchFolder {
 public:
  static const std::filesystem::path& path() {
    static const ScratchFolder folder;
    return folder.path_;
  }

 private:
  /// In TMPDIR when it is set, else in memory (/dev/shm) where there is such a folder: the files
  /// are written for every input, and a disk would make that the larger part of the time.
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::error_code error;
    const std::string folder = base && *base                                    ? base
                               : std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                                                                                 : "/tmp";
    std::string pattern = folder + "/krv-fuzz-XXXXXX";
    expect(::mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path path_;
};

/// Replaces the file by the bytes.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  expect(file != nullptr, "cannot write a scratch file");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  expect(std::fclose(file) == 0 && written, "cannot write a scratch file");
}

/// The current folder is `folder` while this lives; then it is back where it was, so that
/// libFuzzer's relative corpus and artifact paths keep their meaning.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    expect(previous_ >= 0 && ::chdir(folder.c_str()) == 0, "cannot enter the scratch folder");
  }
  ~InFolder() {
    const bool back = ::fchdir(previous_) == 0;
    ::close(previous_);
    expect(back, "cannot leave the scratch folder");
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int previous_;
};

/// A float read straight from a decimal field against the double read of the same field: the
/// same sign (a zero keeps the field's sign), and the double rounded to float differs from the
/// float by at most one step (rounding twice may land on the neighbour). In the subnormal range a
/// float may also be a zero.
inline bool agrees_in_single(float single, double value) {
  if (!std::isfinite(single) || !std::isfinite(value)) return false;
  if (std::signbit(single) != std::signbit(value)) return false;
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) {
    // Above FLT_MAX but rounding to it, or the read would have been an overflow.
    return std::fabs(single) == FLT_MAX;
  }
  const float narrowed = static_cast<float>(value);
  if (std::fabs(narrowed) < FLT_MIN) return std::fabs(single) <= FLT_MIN;
  return single == narrowed || std::nextafter(single, narrowed) == narrowed;
}

}  // namespace krv::fuzz
