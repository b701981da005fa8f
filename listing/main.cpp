// main.cpp -- KRV4 as the suite's executable starts it under its name (suite/main.cpp)
#include "krv4.h"
#include "program.h"

namespace krv::listing {

/// KRV4's main: its command line, or its dialogue in the frame of every program.
int program_main(int argc, char* argv[]) {
  const ProgramInfo program{kProgramName, kProgramDescription};
  return run_program(program, argc, argv, [](Console& console) {
    Handover values = read_handover();  // before the screen and the error trap
    Krv4 krv4(console, transfer_to, std::move(values));
    run_krv4(krv4);
  });
}

}  // namespace krv::listing
