/*
 * Builds one failure record from an I/O condition or an arithmetic fault: the number yields code
 * and message, the caller gives file and line.
 */
#include "tools/run_failure.h"

#include <utility>

#include "io/error_report.h"
#include "tools/failure.h"

namespace tools {

std::string RunFailure::what() const {
  std::string what = message;
  // Without this test a failure with no code would end in " ()".
  if (!code.empty()) what.append(" (").append(code).append(")");
  return what;
}

std::string RunFailure::text() const { return failure_text({file, line, what()}); }

RunFailure run_failure(const io::RunError& e, std::string file, long line) {
  return {std::move(file), line, io::error_code('F', e.number), io::run_error_message(e.number), io::run_error_report(e)};
}

RunFailure run_failure(const io::ArithFault& f, std::string file, long line) {
  return {std::move(file), line, io::error_code('M', f.number), io::arith_fault_message(f.number), io::arith_fault_report(f)};
}

}  // namespace tools
