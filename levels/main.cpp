// main.cpp -- the KRV6 executable
#include "handover.h"
#include "krv6.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::levels::kProgramName, krv::levels::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::levels::Krv6 krv6(console, krv::transfer_to, std::move(values));
    krv::levels::run_krv6(krv6);
  });
}
