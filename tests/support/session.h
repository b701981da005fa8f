// session.h -- one working program of the suite run in this process: scripted keyboard input on
// the in-memory console, the transfers recorded instead of carried out
//
// SessionStart        the hand-over values the program starts with
// kPausesSuppressed   pause flag 1 (the default), kPausesWait  pause flag 0
// Session<Program>    the console and the program's state on it, for Krv1 .. Krv6
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "command_loop.h"
#include "memory_console.h"
#include "handover.h"

namespace krv::test {

/// The three values of the hand-over file as the session's program finds them.
struct SessionStart {
  std::int16_t pause_flag = 1;
  std::int16_t auto_read_flag = 0;
  std::string data_set = "TEST";
};

inline const SessionStart kPausesSuppressed{};
inline const SessionStart kPausesWait{.pause_flag = 0};

/// A program's state on an in-memory console whose input is `input`. KRV1 takes only the data-set
/// name from the hand-over file and starts with both flags 0; its pause flag is then set to the
/// start's, as FL would, so that every program's session starts with the pauses asked for.
template <typename Program>
struct Session {
  explicit Session(std::string input = {}, SessionStart start = {})
      : console(std::move(input)),
        program(console, recording_transfer(), Handover{start.pause_flag, start.auto_read_flag, start.data_set}) {
    program.pause_flag = start.pause_flag;
  }

  /// Runs one command of the program's command table; the input must hold its answers.
  void run(const std::string& command) { run_command(program, command); }

  /// The screen written since the last mark_screen() (since the start before any).
  std::string screen() const { return console.screen().substr(marked_); }
  /// From now on screen() leaves out what has been written so far (a load before the command
  /// under test, say).
  void mark_screen() { marked_ = console.screen().size(); }

  MemoryConsole console;
  Program program;

 private:
  std::size_t marked_ = 0;
};

}  // namespace krv::test
