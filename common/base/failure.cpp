/*
 * Turns non-finite results and system error numbers into Failure exceptions that begin with the
 * caller's own label; a finite value comes back unchanged, so a check can wrap an expression in
 * place.
 */
#include "failure.h"

#include <cmath>
#include <cstring>

namespace krv {

Failure file_failure(std::string_view file_name, int error_number) {
  return Failure(std::string(file_name) + ": " + std::strerror(error_number));
}

double checked(double value, std::string_view what) {
  if (!std::isfinite(value)) throw Failure(std::string(what) + ": arithmetic overflow");
  return value;
}

float checked(float value, std::string_view what) {
  if (!std::isfinite(value)) throw Failure(std::string(what) + ": arithmetic overflow");
  return value;
}

float checked_quotient(float numerator, float denominator, std::string_view what) {
  // Tested before dividing, because 1/0 gives infinity and would be reported as an overflow; -0
  // equals 0 and is caught too.
  if (denominator == 0) throw Failure(std::string(what) + ": division by zero");
  return checked(numerator / denominator, what);
}

}  // namespace krv
