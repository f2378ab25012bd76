#pragma once
// The command line of both programs. Everything a run computes is set by its control
// file; the command line can only ask for the usage or the version.

#include "tables/description.h"

namespace tables {

// Looks for -h, --help or --version among the arguments. With -h or --help (which win
// over --version) the usage is printed on standard output, with --version the version;
// the result is then the exit status: 0, or 1 when standard output cannot be written.
// Without them the result is -1: the program runs as usual and its arguments are ignored.
int handle_command_line(int argc, const char* const* argv, const Description& d);

// A program's main: the command line, then the run.
int program_main(int argc, const char* const* argv, const Description& d);

}  // namespace tables
