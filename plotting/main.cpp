// main.cpp -- the KRV5 executable
#include "krv5.h"
#include "program.h"

int main() {
  return krv::run_program(krv::plotting::kProgramName, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::plotting::Krv5 krv5(console, krv::transfer_to, std::move(values));
    krv::plotting::run_krv5(krv5);
  });
}
