// koriven.cpp -- KORIVEN: a fresh hand-over file, the banner, then KRV1
#include "koriven.h"

namespace krv::launcher {

namespace {

/// The launcher's pause: it waits whatever the pause flag, and one more empty line follows.
void launcher_pause(Console& console) {
  unconditional_pause(console);
  console.write_line();
}

}  // namespace

void run_launcher(Console& console, const Transfer& transfer) {
  write_handover(Handover{0, 0, "null"});

  console.set_colours(14, 4);
  console.clear_screen();
  console.write_lines({"", "Program KORIVEN", ""});
  launcher_pause(console);

  console.clear_screen();
  console.write_line();
  console.write_line("To get the menu, execute the 'ME' command.");
  launcher_pause(console);

  transfer("krv1");
}

}  // namespace krv::launcher
