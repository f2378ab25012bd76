#pragma once
// The command line of both programs. Everything a run computes is set by its control
// file; the command line can only ask for the usage or the version.

namespace tables {

// What the usage text says about one program.
struct Usage {
  const char* name;          // "drevok"
  const char* computes;      // "return levels"
  const char* control_file;  // "DREVOK.DAT"
  const char* extension;     // ".RES"
};

// Looks for -h, --help or --version among the arguments. With -h or --help (which win
// over --version) the usage is printed on standard output, with --version the version;
// the result is then the exit status: 0, or 1 when standard output cannot be written.
// Without them the result is -1: the program runs as usual and its arguments are ignored.
int handle_command_line(int argc, const char* const* argv, const Usage& usage);

}  // namespace tables
