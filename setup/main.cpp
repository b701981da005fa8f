// main.cpp -- the KRV1 executable
#include "krv1.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::setup::kProgramName, krv::setup::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::setup::Krv1 krv1(console, krv::transfer_to, std::move(values));
    krv::setup::run_krv1(krv1);
  });
}
