// main.cpp -- the KRVSIM executable: a plain command-line program, no console dialogue
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "krvsim.h"

namespace {

// One LAPACK thread per calculation, unless OPENBLAS_NUM_THREADS says otherwise: the systems are
// calculated side by side on every core already, and OpenBLAS, linked into this program, starts
// a thread per core before main and keeps each spinning for a while, even when nothing is given
// to it. Its own start-up reads the variable, so it is set by a constructor that runs first.
__attribute__((constructor(101))) void one_lapack_thread() { ::setenv("OPENBLAS_NUM_THREADS", "1", 0); }

}  // namespace

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return krv::simulate::run_krvsim(arguments, std::cin, std::cout, std::cerr);
}
