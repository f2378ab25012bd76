#pragma once
// gst-batch's command line: the subcommand and its options, and the usage text.
#include <string>

namespace batch {

std::string usage_text();

// Runs the subcommand the arguments name; returns the exit status: 0 when every task (or
// control file) is fine, 1 when one failed (or, for status, is not done), 2 for bad
// input. Failures of the subcommand itself are printed here as one line.
int run_command_line(int argc, const char* const* argv);

}  // namespace batch
