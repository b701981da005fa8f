// main.cpp -- the KRV4 executable
#include "krv4.h"
#include "program.h"

int main() {
  return krv::run_program(krv::listing::kProgramName, [](krv::Console& console) {
    krv::Handover values = krv::read_handover();  // before the screen and the error trap
    krv::listing::Krv4 krv4(console, krv::transfer_to, std::move(values));
    krv::listing::run_krv4(krv4);
  });
}
