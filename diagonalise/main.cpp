// main.cpp -- KRV2 as the suite's executable starts it under its name (suite/main.cpp)
#include "handover.h"
#include "krv2.h"
#include "program.h"

namespace krv::diagonalise {

/// KRV2's main: its command line, or its dialogue in the frame of every program.
int program_main(int argc, char* argv[]) {
  const ProgramInfo program{kProgramName, kProgramDescription};
  return run_program(program, argc, argv, [](Console& console) {
    Handover values = read_handover();  // before the screen and the error trap
    run_krv2(console, std::move(values), transfer_to);
  });
}

}  // namespace krv::diagonalise
