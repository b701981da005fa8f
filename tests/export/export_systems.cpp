// export_systems.cpp -- the calculated AB, ABX and seven-spin data sets for the JCAMP-DX reader
// test: `export_systems FOLDER` makes FOLDER afresh and calculates the three systems in it
#include <exception>
#include <filesystem>
#include <iostream>

#include "calculated_systems.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: export_systems FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    using namespace krv::exporting::test;
    for (const SpinSystemInput& system : {ab_system(), abx_system(), seven_spin_system()}) {
      calculate(system);
      std::cout << system.data_set << " calculated in " << folder.string() << "\n";
    }
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "export_systems: " << failure.what() << "\n";
    return 1;
  }
}
