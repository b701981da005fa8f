// main.cpp -- the KRV5 executable
#include "krv5.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::plotting::kProgramName, krv::plotting::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::plotting::Krv5 krv5(console, krv::transfer_to, std::move(values));
    krv::plotting::run_krv5(krv5);
  });
}
