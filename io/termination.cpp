/*
 * A failure in the main program becomes a report and status 1, and control then reaches the same
 * closing steps as after a normal end.
 */
#include "io/termination.h"

#include "io/error_report.h"
#include "io/platform.h"

namespace io {

void end_of_run(Runtime& rt) noexcept {
  try {
    rt.units.close_all();
    rt.console.close();
  } catch (const RunError& e) {
    rt.platform.write_stderr(run_error_report(e));
    // A unit whose close failed has already left the table, so this reaches just the units still
    // unclosed.
    rt.units.salvage_all();
  }
}

int run_program(Runtime& rt, const std::function<void()>& main_program) {
  int status = 0;
  try {
    main_program();
  } catch (const RunError& e) {
    rt.platform.write_stderr(run_error_report(e));
    status = 1;
  } catch (const ArithFault& f) {
    rt.platform.write_stderr(arith_fault_report(f));
    status = 1;
  }
  end_of_run(rt);
  return status;
}

}  // namespace io
