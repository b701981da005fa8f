// koriven.cpp -- KORIVEN: a fresh hand-over file, the banner, then KRV1
#include "koriven.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "failure.h"

namespace krv::launcher {

namespace {

/// The launcher's pause: it waits whatever the pause flag, and one more empty line follows.
void launcher_pause(Console& console) {
  unconditional_pause(console);
  console.write_line();
}

/// The fresh hand-over file. Every program of the suite writes its files into the current
/// folder, so a folder the user cannot write to is named as the cause, with the way out.
void write_fresh_handover() {
  try {
    write_handover(Handover{0, 0, "null"});
  } catch (const Failure& failure) {
    if (::access(".", W_OK) == 0) throw;
    throw Failure(std::string(failure.what()) + "; start koriven in a folder you can write to");
  }
}

/// One line when the window is smaller than the text screen, whose 80 x 25 the programs' screens
/// are laid out for.
void warn_of_a_small_window(Console& console) {
  const std::optional<WindowSize> window = console.window_size();
  if (!window || (window->columns >= kScreenColumns && window->rows >= 25)) return;
  console.write_line("The suite needs 80 x 25 characters; this window is " + std::to_string(window->columns) +
                     " x " + std::to_string(window->rows) + ".");
}

}  // namespace

void run_launcher(Console& console, const Transfer& transfer) {
  write_fresh_handover();

  console.set_colours(14, 4);
  console.clear_screen();
  warn_of_a_small_window(console);
  console.write_lines({"", "Program KORIVEN", ""});
  launcher_pause(console);

  console.clear_screen();
  console.write_line();
  console.write_line("To get the menu, execute the 'ME' command.");
  launcher_pause(console);

  transfer("krv1");
}

}  // namespace krv::launcher
