// main.cpp -- the KRV3 executable
#include "handover.h"
#include "krv3.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::transitions::kProgramName, krv::transitions::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    const krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::transitions::run_krv3(console, values, krv::transfer_to);
  });
}
