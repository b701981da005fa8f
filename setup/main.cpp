// main.cpp -- KRV1 as the suite's executable starts it under its name (suite/main.cpp)
#include "krv1.h"
#include "program.h"

namespace krv::setup {

/// KRV1's main: its command line, or its dialogue in the frame of every program.
int program_main(int argc, char* argv[]) {
  const ProgramInfo program{kProgramName, kProgramDescription};
  return run_program(program, argc, argv, [](Console& console) {
    Handover values = read_handover();  // before the screen and the error trap
    Krv1 krv1(console, transfer_to, std::move(values));
    run_krv1(krv1);
  });
}

}  // namespace krv::setup
