// failure.h -- the one kind of failure a program's error trap catches
//
// Failure       a failing file, device or arithmetic operation, with its reason
// EndOfInput    standard input ran out while a key or a line was awaited
// ConsoleLost   standard input or output failed
// file_failure  a Failure naming the file and the system's message for errno
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace krv {

/// A failing file, device or arithmetic operation. The error trap of each program catches
/// it, shows its fixed text and writes what() as one line on standard error.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Standard input ended while the program waited for a key or a line. Not a Failure: no
/// error trap catches it, the program ends at once with exit status 2.
struct EndOfInput : std::runtime_error {
  EndOfInput() : std::runtime_error("end of input") {}
};

/// Standard input could not be read or standard output not written (a full device, a closed
/// descriptor or pipe, a terminal hung up). Not a Failure: no error trap catches it, since the
/// trap's own text and pause would fail the same way; the program ends at once with exit status
/// 1 and one line on standard error.
struct ConsoleLost : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// "name: <system message for errno>".
Failure file_failure(std::string_view file_name, int error_number);

/// Raises a Failure when an arithmetic result is not finite, the way an overflow or a
/// division by zero would end the operation in the suite's arithmetic.
double checked(double value, std::string_view what);
/// The same for a single-precision result.
float checked(float value, std::string_view what);
/// numerator / denominator in single precision; a zero denominator is a division by zero and a
/// quotient beyond the range an overflow (Failure), never an infinity.
float checked_quotient(float numerator, float denominator, std::string_view what);

}  // namespace krv
