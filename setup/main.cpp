// main.cpp -- the KRV1 executable
#include "krv1.h"
#include "program.h"

int main() {
  return krv::run_program(krv::setup::kProgramName, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::setup::Krv1 krv1(console, krv::transfer_to, std::move(values));
    krv::setup::run_krv1(krv1);
  });
}
