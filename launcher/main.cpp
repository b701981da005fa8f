// main.cpp -- KORIVEN as the suite's executable starts it under its name (suite/main.cpp)
#include "koriven.h"
#include "program.h"

namespace krv::launcher {

/// KORIVEN's main: its command line, or its dialogue in the frame of every program.
int program_main(int argc, char* argv[]) {
  const ProgramInfo program{kProgramName, kProgramDescription};
  return run_program(program, argc, argv, [](Console& console) {
    run_launcher(console, transfer_to);
  });
}

}  // namespace krv::launcher
