#pragma once
// The run step on this machine: OUTDIR's runner lock held throughout, the tasks not yet
// done several at a time, each in a child tied to the runner (a killed runner leaves no
// task running), then the gather.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/task_state.h"
#include "tools/failure.h"

namespace batch {

namespace fs = std::filesystem;

struct RunOutcome {
  Tally tally;
  std::vector<std::string> notes;  // gather's lines for standard error, after the tally
  std::size_t busy = 0;            // tasks left alone: another process was running them
  std::optional<tools::Failure> failure;  // OUTDIR could not be written: the runner stopped
  int stopped_by = 0;              // SIGINT or SIGTERM, when one stopped the runner
};

// Runs every task of OUTDIR that is not done, up to `jobs` at a time, then gathers.
// When a task finds OUTDIR unwritable (a full disk, permissions) no further task
// starts, the ones running finish, nothing is gathered, and the failure comes back
// with the tally. SIGINT or SIGTERM stop it the same way, except that the running tasks
// are killed (they run again next time); the ends already known are recorded either way.
// Fails at once when another runner holds OUTDIR, or when jobs of an earlier submit are
// still in the queue, unless `force`.
RunOutcome run_local(const fs::path& outdir, unsigned jobs, bool force);

}  // namespace batch
