#pragma once
// What ends a gst-plot run: the file, the line and what went wrong, shown as one plain
// line on standard error with exit status 2.
#include <string>

namespace plot {

struct Failure {
  std::string file;  // empty when no file is concerned (the command line)
  long line = 0;     // 0 when no line applies (a file that cannot be opened)
  std::string what;
};

[[noreturn]] void fail(std::string file, long line, std::string what);

// "gst-plot: FILE:LINE: WHAT" with its line end; the parts that do not apply left out.
std::string failure_text(const Failure& f);

}  // namespace plot
