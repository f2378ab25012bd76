#pragma once
// A run of the programs' record layer on a user's files, inside a tool: a runtime of its
// own over a paced platform installed for the run, so that a failure knows the line it
// met and the scratch file never reaches the disk.
#include <functional>
#include <string>
#include <variant>

#include "io/termination.h"
#include "tools/paced_platform.h"

namespace tools {

// What stopped a paced run: the failure, the file it concerns (the main file stands for
// the scratch file and for faults) and the number of that file's line last read.
struct PacedFailure {
  std::variant<io::RunError, io::ArithFault> what;
  std::string file;
  long line = 0;
};

using PacedBody = std::function<void(io::Runtime&, const PacedPlatform&)>;

// Runs body, then closes every unit; returns the number of main_file's last line read.
// The scratch file goes by `scratch_name`. A RunError or ArithFault raised in it is
// thrown as a PacedFailure.
long run_paced(const std::string& main_file, const std::string& scratch_name, const PacedBody& body);

}  // namespace tools
