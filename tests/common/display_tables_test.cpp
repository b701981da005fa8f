// The coupling table shared by KRV1's XD and KRV4's D, in each program's precision.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "memory_console.h"
#include "coupling_table.h"
#include "handover.h"
#include "program_state.h"

namespace krv {
namespace {

template <typename Real>
using Couplings = std::array<std::array<Real, 3>, 3>;

template <typename Real>
std::string two_spin_table(Real j12) {
  MemoryConsole console;
  ProgramState state("krv1", console, recording_transfer(), Handover{1, 0, "TEST"});
  EchoedText out(state);
  Couplings<Real> j{};
  j[1][2] = j[2][1] = j12;
  j[1][1] = 100;  // a shift in Hz on the diagonal is never shown
  write_coupling_table(out, 2, j);
  return console.screen();
}

std::string two_spin_screen(const std::string& value) {
  return " #        1         2    \n"
         "      --------- ---------\n"
         " 1       ------" + value + "\n"
         " 2   " + value + "    ------\n";
}

// Each value is rounded as its program holds it: a double from its 16 significant digits, a float
// from the 7 digits its general form shows.
TEST(coupling_table, each_precision_keeps_its_own_rounding) {
  struct Case {
    double j12;
    std::string as_double, as_float;
  };
  const Case cases[] = {
      {1.0049999999, "      1.00", "      1.01"},  // 1.005f shows as 1.005
      {-7.125, "     -7.13", "     -7.13"},         // half away from zero in both
      {1.0e8, "% 100000000 ", "% 1E+08 "},           // too wide: the general form of each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(two_spin_table(c.j12), two_spin_screen(c.as_double)) << c.j12;
    EXPECT_EQ(two_spin_table(static_cast<float>(c.j12)), two_spin_screen(c.as_float)) << c.j12;
  }
}

}  // namespace
}  // namespace krv
