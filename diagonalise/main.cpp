// main.cpp -- the KRV2 executable
#include "handover.h"
#include "krv2.h"
#include "program.h"

int main() {
  return krv::run_program(krv::diagonalise::kProgramName, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::diagonalise::run_krv2(console, std::move(values), krv::transfer_to);
  });
}
