// main.cpp -- the KRV3 executable
#include "handover.h"
#include "krv3.h"
#include "program.h"

int main() {
  return krv::run_program(krv::transitions::kProgramName, [](krv::Console& console) {
    const krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::transitions::run_krv3(console, values, krv::transfer_to);
  });
}
