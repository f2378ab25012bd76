#include "batch/slurm_submit.h"

#include <cstdio>
#include <system_error>

#include "batch/failure.h"
#include "batch/files.h"
#include "batch/gather.h"
#include "batch/manifest.h"
#include "batch/outcome.h"
#include "batch/process.h"
#include "batch/slurm_arrays.h"

namespace batch {
namespace {

// Used when scontrol cannot tell: Slurm's own default.
constexpr std::size_t kDefaultMaxArraySize = 1001;

std::size_t max_array_size() {
  std::optional<Captured> config = capture({"scontrol", "show", "config"});
  std::size_t size = config && config->status == 0 ? parse_max_array_size(config->out) : 0;
  return size > 0 ? size : kDefaultMaxArraySize;
}

// Runs one sbatch --parsable; the job id it prints.
std::string sbatch(std::vector<std::string> args) {
  args.insert(args.begin(), {"sbatch", "--parsable"});
  std::optional<Captured> run = capture(args);
  if (!run) fail("cannot run sbatch");
  std::string id = run->out.substr(0, run->out.find_first_of(";\n"));
  if (run->status != 0 || id.empty()) fail("sbatch failed with exit status " + std::to_string(run->status));
  return id;
}

// Adds a job id to OUTDIR/slurm/jobs as soon as it is known.
void keep_job(const fs::path& slurm, const std::string& id) {
  AtomicFile jobs(slurm / "jobs");
  jobs.append(read_file(slurm / "jobs").value_or("") + id + "\n");
  jobs.commit();
}

}  // namespace

std::string step_script() {
  return "#!/bin/sh\n"
         "# A gst-batch job. Array tasks: GST_BATCH task OUTDIR OFFSET runs task\n"
         "# OFFSET + SLURM_ARRAY_TASK_ID; the gather job: GST_BATCH gather OUTDIR.\n"
         "set -eu\n"
         "if [ \"$2\" = task ]; then\n"
         "  exec \"$1\" task \"$3\" \"$(($4 + SLURM_ARRAY_TASK_ID))\"\n"
         "fi\n"
         "exec \"$1\" gather \"$3\"\n";
}

void submit(const fs::path& outdir, const SubmitOptions& options) {
  const Manifest m = load_manifest(outdir);
  if (!find_on_path("sbatch")) fail("sbatch not found on PATH");
  const std::vector<std::size_t> tasks = unfinished_tasks(outdir, m.controls.size());
  if (tasks.empty()) {
    std::printf("nothing to submit: %s\n", tally_line(gather(outdir)).c_str());
    return;
  }
  const fs::path slurm = outdir / "slurm", script = slurm / "step.sh";
  std::error_code ec;
  fs::create_directories(slurm, ec);
  if (ec) fail_at(slurm.string(), ec.message());
  write_file_atomically(script, step_script());
  const std::string self = self_executable().string();
  const std::string throttle = options.throttle ? '%' + std::to_string(*options.throttle) : "";

  std::string after = "afterany";
  for (const ArrayPart& part : split_into_arrays(tasks, max_array_size())) {
    std::vector<std::string> args = {"--job-name=gst-batch", "--chdir=" + slurm.string(), "--output=slurm-%A_%a.out",
                                     "--array=" + part.indices + throttle};
    args.insert(args.end(), options.sbatch_args.begin(), options.sbatch_args.end());
    args.insert(args.end(), {script.string(), self, "task", outdir.string(), std::to_string(part.offset)});
    const std::string id = sbatch(args);
    std::printf("array job %s: tasks %s\n", id.c_str(), index_ranges(part.tasks).c_str());
    std::fflush(stdout);
    keep_job(slurm, id);
    after += ":" + id;
  }
  std::vector<std::string> args = {"--job-name=gst-batch-gather", "--chdir=" + slurm.string(),
                                   "--output=slurm-gather-%j.out", "--dependency=" + after};
  args.insert(args.end(), options.sbatch_args.begin(), options.sbatch_args.end());
  args.insert(args.end(), {script.string(), self, "gather", outdir.string()});
  const std::string id = sbatch(args);
  keep_job(slurm, id);
  std::printf("gather job %s\n", id.c_str());
}

std::vector<std::string> submitted_jobs(const fs::path& outdir) {
  std::vector<std::string> ids;
  std::string text = read_file(outdir / "slurm" / "jobs").value_or("");
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) ids.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return ids;
}

}  // namespace batch
