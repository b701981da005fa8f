// program_run.h -- a built program run as a process with arguments, for the export tests
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace krv::exporting::test {

/// Runs the built program `name` from the build's bin folder in the current folder with
/// `arguments` and no standard input, and waits for it: exit status, standard output and
/// standard error (run_suite() feeds a scripted dialogue through pipes instead).
krv::test::ProcessResult run_with_arguments(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace krv::exporting::test
