#pragma once
// The command line of both programs. Everything a run computes is set by its control
// file; the command line can only ask for the usage or the version.

#include <string>
#include <string_view>

#include "tables/description.h"

namespace tables {

// Looks for -h, --help or --version among the arguments. With -h or --help (which win
// over --version) the usage is printed on standard output, with --version the version;
// the result is then the exit status, as answer gives it. Without them the result is -1:
// the program runs as usual and its arguments are ignored.
int handle_command_line(int argc, const char* const* argv, const Description& d);

// "NAME (gstcalc) VERSION" and its line end: what --version prints, for the programs and
// the tools alike.
std::string version_line(std::string_view name);

// Writes a usage text or version line on standard output; the exit status: 0, or 1 when
// standard output cannot be written (nothing else is said: the channel for the answer
// is the one that failed). Every program and tool of the package answers so.
int answer(std::string_view text);

// A program's main: the command line, then the run.
int program_main(int argc, const char* const* argv, const Description& d);

}  // namespace tables
