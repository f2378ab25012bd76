#pragma once
// What stops a companion tool: bad input, a file that cannot be read or written, a
// command that failed. It is raised once where it happens and travels to the tool's top,
// which reports it as one plain line "TOOL: FILE:LINE: WHAT" and exits with status 2.
#include <functional>
#include <string>
#include <string_view>

namespace tools {

struct Failure {
  std::string file;  // empty when no file is concerned (the command line)
  long line = 0;     // 0 when no line applies
  std::string what;
};

[[noreturn]] void fail(std::string what);
[[noreturn]] void fail(std::string file, std::string what);
[[noreturn]] void fail(std::string file, long line, std::string what);

// "FILE:LINE: WHAT", the parts that do not apply left out.
std::string failure_text(const Failure& f);
// "TOOL: FILE:LINE: WHAT" with its line end.
std::string failure_line(std::string_view tool, const Failure& f);

// The exit status of a failure.
inline constexpr int kFailureStatus = 2;

// Runs a tool's body and returns its exit status. A Failure, or an exception of the
// library (memory, the file system), is written to standard error as one line naming
// the tool, and the status is 2; so it is when standard output cannot be flushed at the
// end.
int run_reporting_failures(std::string_view tool, const std::function<int()>& body);

}  // namespace tools
