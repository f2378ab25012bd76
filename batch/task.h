#pragma once
// One task: the single step both the local runner and a Slurm array element run.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "batch/manifest.h"
#include "batch/task_state.h"

namespace batch {

namespace fs = std::filesystem;

// How a call of run_task ended.
enum class TaskRun {
  ran,           // the program ran and its end is recorded (whatever its status)
  already_done,  // its result was there and intact: nothing ran
  busy,          // another process holds the task's lock: nothing ran
};

// When a successful end is recorded: at once (its result flushed to the disk first), or,
// for a run shorter than half a second, by the caller, who flushes the results of many
// tasks in one go (commit_ends).
enum class Flush { now, by_caller };

struct TaskOutcome {
  TaskRun run = TaskRun::ran;
  std::optional<StatusRecord> to_commit;  // Flush::by_caller: the successful end to record
};

// Runs task k (1-based) of OUTDIR unless it is done: takes the task's lock, prepares its
// run directory afresh, records the start, runs the program there (tied to this
// process) and records its end. `m` gives the program and data directory, `control`
// the task's control file. Fails, leaving the task to run again, when OUTDIR cannot be
// written, the program's own report saying so included.
TaskOutcome run_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k,
                     Flush flush = Flush::now);

// Records the successful ends that run_task left to the caller: flushes OUTDIR's file
// system once, then writes each task's status under its lock (a task that another
// process has taken meanwhile is left to it).
void commit_ends(const fs::path& outdir, const std::vector<std::pair<std::size_t, StatusRecord>>& ends);

}  // namespace batch
