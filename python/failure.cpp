/*
 * Turns the programs' error numbers into gstcalc failures, with the code letter F for record I/O
 * conditions and M for arithmetic faults, and words a failure as one line of text.
 */
#include "python/failure.h"

#include "io/error_report.h"
#include "tools/failure.h"

namespace gstpy {

Failure run_failure(const io::RunError& e, const std::string& file, long line) {
  return {io::error_code('F', e.number), file, line, io::run_error_message(e.number), io::run_error_report(e)};
}

Failure fault_failure(const io::ArithFault& f, const std::string& file, long line) {
  return {io::error_code('M', f.number), file, line, io::arith_fault_message(f.number), io::arith_fault_report(f)};
}

std::string failure_text(const Failure& f) {
  std::string what = f.message;
  // A failure without a code gets no empty brackets.
  if (!f.code.empty()) what.append(" (").append(f.code).append(")");
  return tools::failure_text({f.file, f.line, what});
}

}  // namespace gstpy
