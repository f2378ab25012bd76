#pragma once
// gst-plot's command line: a subcommand (map, curves, export, serve), its operands and options,
// by the tool kit's convention.
#include <string>
#include <vector>

namespace plot {

// Runs the subcommand the arguments (without the program name) ask for, or answers
// --help and --version; the exit status. A wrong command line fails with what was
// expected.
int run_command_line(const std::vector<std::string>& args);

// The usage text of --help.
std::string usage_text();

}  // namespace plot
