#pragma once
// What stopped the programs' own code inside a tool: a record I/O condition or an
// arithmetic fault, with the program's code, message and report, and the file and line
// of the user's it met.
#include <string>

#include "io/run_error.h"

namespace tools {

struct RunFailure {
  std::string file;     // empty when no file is concerned
  long line = 0;        // 0 when no line applies
  std::string code;     // "F6103", "M6103"; empty for a failure the programs do not report
  std::string message;  // the programs' message text
  std::string report;   // the bytes the program writes to standard error; empty without a code

  // "MESSAGE (CODE)", or the message alone without a code.
  std::string what() const;
  // "FILE:LINE: MESSAGE (CODE)", the parts that do not apply left out.
  std::string text() const;
};

// A record I/O condition met on `file` at `line`; its report names the file e names.
RunFailure run_failure(const io::RunError& e, std::string file, long line);
// An arithmetic fault met while working on `file` (may be empty) at `line`.
RunFailure run_failure(const io::ArithFault& f, std::string file, long line);

}  // namespace tools
