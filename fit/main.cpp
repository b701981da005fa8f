// main.cpp -- the KRVFIT executable: a plain command-line program, no console dialogue
#include <iostream>
#include <string_view>
#include <vector>

#include "krvfit.h"

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return krv::fitting::run_krvfit(arguments, std::cout, std::cerr);
}
