#pragma once
// One task: the single step both the local runner and a Slurm array element run.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/kernel_lock.h"
#include "batch/manifest.h"
#include "batch/task_state.h"
#include "tools/process.h"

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

// A successful end that waits for the caller's flush, with the task's lock, held until
// it is recorded.
struct PendingEnd {
  std::size_t k = 0;
  StatusRecord record;
  ByteLock lock;
};

struct TaskOutcome {
  TaskRun run = TaskRun::ran;
  std::optional<PendingEnd> to_commit;  // Flush::by_caller: the successful end to record
};

// A task whose program is about to run: its lock held, its run directory ready and its
// start recorded.
struct BegunTask {
  std::size_t k = 0;
  ByteLock lock;
  fs::path dir;
  std::string control_text;  // as in the run directory
  std::string started;       // UTC
  std::chrono::steady_clock::time_point start;
};

// The first half of run_task: nullopt, with `run` saying why, when nothing is to run.
std::optional<BegunTask> begin_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k,
                                    TaskRun& run);
// The second half: records how the begun task's program ended.
TaskOutcome end_task(const Manifest& m, const Control& control, BegunTask& t, const tools::Ended& e,
                     Flush flush = Flush::now);

// Runs task k (1-based) of OUTDIR unless it is done: takes the task's lock, prepares its
// run directory afresh, records the start, runs the program there (tied to this
// process) and records its end. `m` gives the program and data directory, `control`
// the task's control file. Fails, leaving the task to run again, when OUTDIR cannot be
// written, the program's own report saying so included.
TaskOutcome run_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k,
                     Flush flush = Flush::now);

// Records the successful ends that run_task left to the caller: flushes each one's
// result file to the disk (several at once), then writes each task's status. On a
// failure the tasks whose end is not recorded are left as not run.
void commit_ends(const fs::path& outdir, std::vector<PendingEnd>& ends);

}  // namespace batch
