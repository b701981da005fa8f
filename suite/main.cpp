// main.cpp -- the one executable of the seven programs of the suite
//
// It is installed under each program's name and runs the program it was started as; a transfer
// to another of them runs that one in this same process (suite_main.h).
#include "koriven.h"
#include "krv1.h"
#include "krv2.h"
#include "krv3.h"
#include "krv4.h"
#include "krv5.h"
#include "krv6.h"
#include "suite_main.h"

// Each program's main, in its own main.cpp.
namespace krv::launcher { int program_main(int argc, char* argv[]); }
namespace krv::setup { int program_main(int argc, char* argv[]); }
namespace krv::diagonalise { int program_main(int argc, char* argv[]); }
namespace krv::transitions { int program_main(int argc, char* argv[]); }
namespace krv::listing { int program_main(int argc, char* argv[]); }
namespace krv::plotting { int program_main(int argc, char* argv[]); }
namespace krv::levels { int program_main(int argc, char* argv[]); }

namespace {

// The launcher first: it names the suite.
constexpr krv::ProgramEntry kPrograms[] = {
    {krv::launcher::kProgramName, krv::launcher::program_main},
    {krv::setup::kProgramName, krv::setup::program_main},
    {krv::diagonalise::kProgramName, krv::diagonalise::program_main},
    {krv::transitions::kProgramName, krv::transitions::program_main},
    {krv::listing::kProgramName, krv::listing::program_main},
    {krv::plotting::kProgramName, krv::plotting::program_main},
    {krv::levels::kProgramName, krv::levels::program_main},
};

}  // namespace

int main(int argc, char* argv[]) { return krv::run_suite_executable(kPrograms, argc, argv); }
