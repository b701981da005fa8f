// main.cpp -- the KORIVEN executable
#include "koriven.h"
#include "program.h"

int main() {
  return krv::run_program(krv::launcher::kProgramName, [](krv::Console& console) {
    krv::launcher::run_launcher(console, krv::transfer_to);
  });
}
