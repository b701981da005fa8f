// main.cpp -- the KRV2 executable
#include "handover.h"
#include "krv2.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::diagonalise::kProgramName, krv::diagonalise::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::diagonalise::run_krv2(console, std::move(values), krv::transfer_to);
  });
}
