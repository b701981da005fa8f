// main.cpp -- KRV3 as the suite's executable starts it under its name (suite/main.cpp)
#include "handover.h"
#include "krv3.h"
#include "program.h"

namespace krv::transitions {

/// KRV3's main: its command line, or its dialogue in the frame of every program.
int program_main(int argc, char* argv[]) {
  const ProgramInfo program{kProgramName, kProgramDescription};
  return run_program(program, argc, argv, [](Console& console) {
    const Handover values = read_handover();  // before the screen and the error trap
    run_krv3(console, values, transfer_to);
  });
}

}  // namespace krv::transitions
