// The data-file reader on any bytes, with any sequence of reads.
//
// Input: byte 0 gives the number n of read bytes (n = byte 0 mod 16), the next n bytes the reads,
// the rest is the file. A read byte b asks for (b & 7) mod 5 -- 0 read_number, 1 read_single,
// 2 read_integer, 3 read_line, 4 at_end -- repeated (b >> 3) + 1 times.
//
// A second reader on the same file follows the first in step, reading every numeric field with
// read_number, so that read_single and read_integer are held against the double read of the same
// field, and both readers must agree on every line and on the end of the file. Failure is the only
// exception a read may raise; the reads go on after it, as nothing may break a reader, until a
// read fails with nothing but blanks and line ends left.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "data_file.h"
#include "failure.h"
#include "fuzz_support.h"

namespace krv::fuzz {
namespace {

enum class Read { number, single, integer, line, end };

/// The read's value, or nothing when it raised a Failure, which must name the file.
template <typename Value, typename Call>
std::optional<Value> attempt(const DataReader& reader, Call call) {
  try {
    return call();
  } catch (const Failure& failure) {
    const std::string text = failure.what();
    expect(text.rfind(reader.name() + ": ", 0) == 0, "a reader's failure names its file");
    return std::nullopt;
  }
}

bool holds_line_end(const std::string& line) { return line.find_first_of("\r\n") != std::string::npos; }

class ReaderPair {
 public:
  explicit ReaderPair(const std::string& path) : reader_(path), shadow_(path) {}

  /// False when the read failed.
  bool run(Read read) {
    switch (read) {
      case Read::number: return number();
      case Read::single: return single();
      case Read::integer: return integer();
      case Read::line: return line();
      case Read::end: return end();
    }
    return false;
  }

  bool at_end() const { return reader_.at_end(); }

 private:
  std::optional<double> number_of(DataReader& reader) {
    const auto value = attempt<double>(reader, [&] { return reader.read_number(); });
    expect(!value || std::isfinite(*value), "read_number gives a finite value");
    return value;
  }

  bool number() {
    const auto value = number_of(reader_);
    const auto twin = number_of(shadow_);
    compare(value.has_value(), twin.has_value());
    if (in_step_ && value) expect(*value == *twin, "the same number twice");
    return value.has_value();
  }

  bool single() {
    const auto value = attempt<float>(reader_, [&] { return reader_.read_single(); });
    expect(!value || std::isfinite(*value), "read_single gives no infinity or NaN");
    const auto wide = number_of(shadow_);
    if (in_step_) {
      if (value) expect(wide && agrees_in_single(*value, *wide), "read_single agrees with read_number");
      // A field read_number takes is refused in single precision only when it overflows there.
      if (!value && wide) {
        expect(std::fabs(*wide) > static_cast<double>(FLT_MAX), "read_single refuses only an overflow");
      }
    }
    compare(value.has_value(), wide.has_value());
    return value.has_value();
  }

  bool integer() {
    const auto value = attempt<std::int16_t>(reader_, [&] { return reader_.read_integer(); });
    const auto wide = number_of(shadow_);
    if (in_step_) {
      if (value) {
        expect(wide && std::round(*wide) == *value, "read_integer rounds the number");
      } else if (wide) {
        // Refused although a number: only when it lies outside the 16-bit range.
        const double rounded = std::round(*wide);
        expect(rounded < -32768 || rounded > 32767, "read_integer refuses only an overflow");
      }
    }
    compare(value.has_value(), wide.has_value());
    return value.has_value();
  }

  bool line() {
    const auto text = attempt<std::string>(reader_, [&] { return reader_.read_line(); });
    const auto twin = attempt<std::string>(shadow_, [&] { return shadow_.read_line(); });
    for (const auto& read : {text, twin}) {
      if (!read) continue;
      expect(read->size() <= kMaxLine, "read_line stays within its bound");
      expect(!holds_line_end(*read), "read_line stops at the line end");
    }
    compare(text.has_value(), twin.has_value());
    if (in_step_ && text) expect(*text == *twin, "the same line twice");
    return text.has_value();
  }

  bool end() {
    const bool at_end = reader_.at_end();
    if (in_step_) expect(at_end == shadow_.at_end(), "both readers at the end");
    if (!at_end) return true;
    // Nothing but blanks and line ends left: no value may be read any more (from either reader,
    // so that they stay in step).
    for (DataReader* reader : {&reader_, &shadow_}) {
      expect(!attempt<double>(*reader, [&] { return reader->read_number(); }), "no number after the end");
      expect(reader->at_end(), "still at the end");
    }
    return true;
  }

  /// After one reader failed where the other did not, their positions may differ (a failing read
  /// stops right after the field): from then on each is checked on its own.
  void compare(bool first_read, bool second_read) {
    if (first_read != second_read) in_step_ = false;
  }

  DataReader reader_;
  DataReader shadow_;
  bool in_step_ = true;
};

}  // namespace
}  // namespace krv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krv::fuzz;
  FuzzInput input(data, size);
  const std::string_view reads = input.take(input.take_byte() % 16);
  static const std::string path = (ScratchFolder::path() / "fuzz.dat").string();
  write_bytes(path, input.rest());

  ReaderPair readers(path);
  for (const char byte : reads) {
    const auto code = static_cast<std::uint8_t>(byte);
    const auto read = static_cast<Read>((code & 7) % 5);
    for (int repeat = 0; repeat <= code >> 3; ++repeat) {
      // Every read after this one would fail the same way, only more slowly under the sanitizers.
      if (!readers.run(read) && readers.at_end()) return 0;
    }
  }
  return 0;
}
