#pragma once
// The Slurm path: the tasks not yet done as job arrays (throttled, with the user's
// sbatch options), each array element running a slice of them in turn through
// `gst-batch task`, and a gather job after them all.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

namespace fs = std::filesystem;

struct SubmitOptions {
  std::optional<unsigned> throttle;      // at most this many elements of an array at once
  std::optional<std::size_t> pack;       // tasks per element; default: see default_pack
  bool force = false;                    // submit although earlier jobs are still queued
  std::vector<std::string> sbatch_args;  // passed to every sbatch as they are
};

// Without --pack: one task per element up to 1 000 tasks (or the cluster's
// MaxArraySize, if lower), and beyond that as many per element as keep the submission
// at that many elements, so 100 000 control files make one array of 1 000.
std::size_t default_pack(std::size_t tasks, std::size_t max_array_size);

// The batch script every job runs; its arguments say which step.
std::string step_script();

// Submits OUTDIR's tasks that are not done and the gather job, holding OUTDIR's runner
// lock; prints the job ids on standard output and keeps them in OUTDIR/slurm/jobs. With
// no task left to run it gathers here and submits nothing. Fails when sbatch is not on
// PATH or refuses a job, and, unless forced, while jobs of an earlier submit are still
// queued or running.
void submit(const fs::path& outdir, const SubmitOptions& options);

// The job id in what `sbatch --parsable` printed: "ID" or "ID;CLUSTER", then a line end
// (LF or CR LF).
std::string parsable_job_id(std::string_view out);
// Adds a job id to OUTDIR/slurm/jobs (slurm: that directory) as soon as it is known.
void keep_job(const fs::path& slurm, const std::string& id);
// The job ids OUTDIR's submissions printed, oldest first.
std::vector<std::string> submitted_jobs(const fs::path& outdir);

// What squeue says of OUTDIR's jobs.
struct QueueView {
  enum class Kind {
    none,         // no job was submitted for OUTDIR, or there is no squeue
    listed,       // squeue answered: `listed` are OUTDIR's jobs it shows
    unreachable,  // jobs were submitted, but squeue failed (`why`)
  };
  Kind kind = Kind::none;
  std::vector<std::string> listed;  // job and array element ids
  std::string why;
};
QueueView queue_view(const fs::path& outdir);
// Of what `squeue -h -r -o "%F %i"` printed, the job and array element ids (%i) of the
// lines whose array job id (%F) is one of `jobs`.
std::vector<std::string> queued_jobs(std::string_view squeue_out, const std::vector<std::string>& jobs);

// The line `status` prints about the queue, or "" when no job was submitted.
std::string queue_line(const QueueView& q);

// Fails while squeue shows jobs of OUTDIR's earlier submits queued or running, and
// while it cannot say whether there are any.
void refuse_while_queued(const fs::path& outdir);

}  // namespace batch
