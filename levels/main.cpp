// main.cpp -- the KRV6 executable
#include "handover.h"
#include "krv6.h"
#include "program.h"

int main() {
  return krv::run_program(krv::levels::kProgramName, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::levels::Krv6 program(console, krv::transfer_to, std::move(values));
    krv::levels::run_krv6(program);
  });
}
