#pragma once
// The one place where a run ends: the report of a failure, the end of run that closes
// every unit, and the exit status.
#include <functional>

#include "io/console.h"
#include "io/unit_table.h"

namespace io {

// Everything a run owns: the platform its files and reports go through, the unit table
// and the console.
struct Runtime {
  // A run on `platform`: the calling thread's unless given.
  explicit Runtime(Platform& p = io::platform()) : platform(p), units(p), console(p) {}

  Platform& platform;
  UnitTable units;
  Console console;
};

// Runs the main program; a failure raised in it is reported on standard error. Then
// the end of run: every unit closed, the console last. Returns the exit status:
// 0 after a normal end, 1 after a report.
int run_program(Runtime& rt, const std::function<void()>& main_program);

// Closes every unit and then the console; a failure here is reported with its
// CLOSE statement and stops the closing, without changing the status.
void end_of_run(Runtime& rt) noexcept;

}  // namespace io
