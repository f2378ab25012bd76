#pragma once
// The status step: how many tasks are done, failed or pending, and how many of the
// Slurm jobs submitted for the directory are still queued or running.
#include <filesystem>

namespace batch {

namespace fs = std::filesystem;

// Prints the tally, the tasks whose inputs changed since their run (and, when squeue is there and jobs were submitted, the jobs still
// in the queue, or that Slurm cannot tell); returns 0 when every task is done, 1
// otherwise.
int show_status(const fs::path& outdir);

}  // namespace batch
