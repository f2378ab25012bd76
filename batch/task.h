#pragma once
// One task: the single step both the local runner and a Slurm array element run.
#include <cstddef>
#include <filesystem>

#include "batch/manifest.h"

namespace batch {

namespace fs = std::filesystem;

// How a call of run_task ended.
enum class TaskRun {
  ran,           // the program ran and its end is recorded (whatever its status)
  already_done,  // its result was there and intact: nothing ran
  busy,          // another process holds the task's lock: nothing ran
};

// Runs task k (1-based) of OUTDIR unless it is done: takes the task's lock, prepares its
// run directory afresh, records the start, runs the program there (tied to this
// process) and records its end. `m` gives the program and data directory, `control`
// the task's control file. Fails, leaving the task to run again, when OUTDIR cannot be
// written, the program's own report saying so included.
TaskRun run_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k);

}  // namespace batch
