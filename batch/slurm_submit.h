#pragma once
// The Slurm path: the unfinished tasks as job arrays (throttled, with the user's sbatch
// options), each array task running `gst-batch task`, and a gather job after them all.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace batch {

namespace fs = std::filesystem;

struct SubmitOptions {
  std::optional<unsigned> throttle;      // at most this many tasks of an array at once
  std::vector<std::string> sbatch_args;  // passed to every sbatch as they are
};

// The batch script every job runs; its arguments say which step.
std::string step_script();

// Submits OUTDIR's unfinished tasks and the gather job; prints the job ids on standard
// output and keeps them in OUTDIR/slurm/jobs. With no task left to run it gathers here
// and submits nothing. Fails when sbatch is not on PATH or refuses a job.
void submit(const fs::path& outdir, const SubmitOptions& options);

// The job ids OUTDIR's submissions printed, oldest first.
std::vector<std::string> submitted_jobs(const fs::path& outdir);

}  // namespace batch
