/*
 * Turns errno values and non-finite results into a Failure naming the file or quantity.
 */
#include "failure.h"

#include <cmath>
#include <cstring>

namespace krv {

Failure file_failure(std::string_view file_name, int error_number) {
  return Failure(std::string(file_name) + ": " + std::strerror(error_number));
}

double checked(double value, std::string_view what) {
  // NaN throws too, not only an infinity.
  if (!std::isfinite(value)) throw Failure(std::string(what) + ": arithmetic overflow");
  return value;
}

}  // namespace krv
