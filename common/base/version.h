// version.h -- the one version of the suite, which every program shows for --version
//
// kSuiteVersion   the version of all eight programs together
// version_line()  "<program> (KORIVEN) <version>", the line --version writes
#pragma once

#include <string>
#include <string_view>

namespace krv {

/// The programs are built and installed together, so they carry one version between them.
inline constexpr std::string_view kSuiteVersion = "1.0";

inline std::string version_line(std::string_view program) {
  return std::string(program) + " (KORIVEN) " + std::string(kSuiteVersion);
}

}  // namespace krv
