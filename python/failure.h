#pragma once
// What gstcalc raises: a program's run-time report (its code, the file and line it met,
// the message, the report's bytes) or a failure of a result file as gst-plot words it.
#include <string>

#include "io/run_error.h"

namespace gstpy {

struct Failure {
  std::string code;     // "F6103", "M6103"; empty for a failure the programs do not report
  std::string file;     // empty when no file is concerned
  long line = 0;        // 0 when no line applies
  std::string message;  // the programs' message text, or gst-plot's
  std::string report;   // what the program writes to standard error; empty without a code
};

// A record I/O condition met on `file` at `line`; its report names the file e names.
Failure run_failure(const io::RunError& e, const std::string& file, long line);
// An arithmetic fault met while working on `file` (may be empty) at `line`.
Failure fault_failure(const io::ArithFault& f, const std::string& file, long line);

// "FILE:LINE: MESSAGE (CODE)", the parts that do not apply left out.
std::string failure_text(const Failure& f);

}  // namespace gstpy
