// main.cpp -- the KRVEXPORT executable: a plain command-line program, no console dialogue
#include <iostream>
#include <string_view>
#include <vector>

#include "krvexport.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return krv::exporting::run_krvexport(arguments, std::cout);
}
