// main.cpp -- the KRV4 executable
#include "krv4.h"
#include "program.h"

int main(int argc, char* argv[]) {
  const krv::ProgramInfo program{krv::listing::kProgramName, krv::listing::kProgramDescription};
  return krv::run_program(program, argc, argv, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::listing::Krv4 krv4(console, krv::transfer_to, std::move(values));
    krv::listing::run_krv4(krv4);
  });
}
