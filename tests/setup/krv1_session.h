// krv1_session.h -- a KRV1 with scripted keyboard input, for the tests of its commands
#pragma once

#include <cstdint>
#include <string>

#include "console.h"
#include "handover.h"
#include "krv1.h"

namespace krv::setup {

/// The pause as the screen shows it when it waits.
inline const std::string kPause = "\nHit <Return> to continue.\n";

/// A KRV1 with scripted keyboard input; pauses are suppressed unless the test asks for them.
struct Session {
  explicit Session(std::string input, std::int16_t pause_flag = 1) : console(std::move(input)) {
    krv1.pause_flag = pause_flag;
  }
  MemoryConsole console;
  Krv1 krv1{console, recording_transfer(), Handover{}};
};

}  // namespace krv::setup
