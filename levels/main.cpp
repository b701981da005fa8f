// main.cpp -- KRV6 as the suite's executable starts it under its name (suite/main.cpp)
#include "handover.h"
#include "krv6.h"
#include "program.h"

namespace krv::levels {

/// KRV6's main: its command line, or its dialogue in the frame of every program.
int program_main(int argc, char* argv[]) {
  const ProgramInfo program{kProgramName, kProgramDescription};
  return run_program(program, argc, argv, [](Console& console) {
    Handover values = read_handover();  // before the screen and the error trap
    Krv6 krv6(console, transfer_to, std::move(values));
    run_krv6(krv6);
  });
}

}  // namespace krv::levels
