// main.cpp -- the KORIVEN executable
#include "koriven.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::launcher::kProgramName, krv::launcher::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    krv::launcher::run_launcher(console, krv::transfer_to);
  });
}
