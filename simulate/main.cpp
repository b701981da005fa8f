// main.cpp -- the KRVSIM executable: a plain command-line program, no console dialogue
#include <iostream>
#include <string_view>
#include <vector>

#include "krvsim.h"

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return krv::simulate::run_krvsim(arguments, std::cin, std::cout, std::cerr);
}
