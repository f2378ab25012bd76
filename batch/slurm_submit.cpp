/*
 * Submits the unfinished tasks of an output directory as Slurm job arrays, followed by one job
 * that gathers the results once the arrays have ended. Tasks are written to a list file and
 * grouped into elements of pack consecutive entries; an element finds its group from the array
 * index plus the array's offset. Each job id is kept in slurm/jobs, which queue_view matches
 * against squeue so that a later submit without force is refused while earlier jobs are listed.
 */
#include "batch/slurm_submit.h"

#include <cstdio>
#include <set>
#include <system_error>

#include "batch/gather.h"
#include "batch/manifest.h"
#include "batch/task_state.h"
#include "batch/runner_lock.h"
#include "batch/slurm_arrays.h"
#include "batch/task_index.h"
#include "batch/task_list.h"
#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"
#include "tools/lines.h"
#include "tools/process.h"

namespace batch {
namespace {

// Used when scontrol cannot tell: Slurm's own default.
constexpr std::size_t kDefaultMaxArraySize = 1001;
// The most elements a submission makes by default.
constexpr std::size_t kDefaultElements = 1000;

std::size_t max_array_size() {
  std::optional<tools::Captured> config = tools::capture({"scontrol", "show", "config"});
  std::size_t size = config && config->status == 0 ? parse_max_array_size(config->out) : 0;
  return size > 0 ? size : kDefaultMaxArraySize;
}

// Runs one sbatch --parsable; the job id it prints.
std::string sbatch(std::vector<std::string> args) {
  args.insert(args.begin(), {"sbatch", "--parsable"});
  std::optional<tools::Captured> run = tools::capture(args);
  if (!run) tools::fail("sbatch", "cannot run it");
  std::string id = parsable_job_id(run->out);
  if (run->status != 0 || id.empty()) tools::fail("sbatch", "failed with exit status " + std::to_string(run->status));
  return id;
}

// A task list file of OUTDIR/slurm that no earlier submission used.
fs::path new_task_list(const fs::path& slurm) {
  // Numbers are tried from 1 and earlier lists stay in place, because jobs still queued are given
  // their list by path.
  for (std::size_t n = 1;; ++n) {
    fs::path file = slurm / ("tasks-" + std::to_string(n));
    std::error_code ec;
    if (!fs::exists(file, ec)) return file;
  }
}

}  // namespace

// sbatch --parsable may add a cluster name after a semicolon: 812;east gives 812. Empty output
// gives an empty id, which sbatch() treats as failure.
std::string parsable_job_id(std::string_view out) { return std::string(out.substr(0, out.find_first_of(";\r\n"))); }

void keep_job(const fs::path& slurm, const std::string& id) {
  // The whole file is written anew with the id added at the end, so the old text must be read
  // before commit replaces it.
  tools::AtomicFile jobs(slurm / "jobs");
  jobs.append(tools::read_file(slurm / "jobs").value_or("") + id + "\n");
  jobs.commit();
}

// Rounds up so that the elements number at most the smaller of kDefaultElements and the limit.
// 2500 tasks with a limit of 1001 give (2500 + 999) / 1000 = 3 tasks to an element, hence 834
// elements, which fit one array.
std::size_t default_pack(std::size_t tasks, std::size_t max_array_size) {
  const std::size_t elements = std::max<std::size_t>(1, std::min(kDefaultElements, max_array_size));
  return std::max<std::size_t>(1, (tasks + elements - 1) / elements);
}

std::string step_script() {
  // The positions $1 to $6 must match the arguments submit puts after the script path. The gather
  // job passes only three, and set -u makes an unset one an error, so $4 to $6 may be used only
  // inside the task branch.
  return "#!/bin/sh\n"
         "# A gst-batch job. Array elements: GST_BATCH task OUTDIR LIST PACK OFFSET runs\n"
         "# element OFFSET + SLURM_ARRAY_TASK_ID of the task list LIST, PACK tasks in turn;\n"
         "# the gather job: GST_BATCH gather OUTDIR.\n"
         "set -eu\n"
         "if [ \"$2\" = task ]; then\n"
         "  exec \"$1\" task --list \"$4\" --pack \"$5\" \"$3\" \"$(($6 + SLURM_ARRAY_TASK_ID))\"\n"
         "fi\n"
         "exec \"$1\" gather \"$3\"\n";
}

QueueView queue_view(const fs::path& outdir) {
  QueueView view;
  const std::vector<std::string> jobs = submitted_jobs(outdir);
  if (jobs.empty() || !tools::find_on_path("squeue")) return view;
  // Every job of this user with its array job id, matched here: squeue -j fails as a
  // whole for one id the controller has already forgotten.
  std::optional<tools::Captured> q = tools::capture({"squeue", "--me", "-h", "-r", "-o", "%F %i"}, /*quiet=*/true);
  if (!q || q->status != 0) {
    view.kind = QueueView::Kind::unreachable;
    view.why = q ? "squeue failed with exit status " + std::to_string(q->status) : "squeue cannot be started";
    return view;
  }
  view.kind = QueueView::Kind::listed;
  view.listed = queued_jobs(q->out, jobs);
  return view;
}

std::vector<std::string> queued_jobs(std::string_view squeue_out, const std::vector<std::string>& jobs) {
  std::vector<std::string> listed;
  const std::set<std::string> ours(jobs.begin(), jobs.end());
  tools::Lines lines(squeue_out);
  for (std::string_view line; lines.next(line);) {
    // A line holds the array job id, a blank, then the job or element id: "812 812_4" is listed as
    // 812_4 when 812 is ours. Comparing the whole first field keeps job 81 from matching 812.
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos && ours.count(std::string(line.substr(0, blank))))
      listed.emplace_back(line.substr(blank + 1));
  }
  return listed;
}

std::string queue_line(const QueueView& q) {
  switch (q.kind) {
    case QueueView::Kind::none: return "";
    case QueueView::Kind::listed:
      return "slurm: " + std::to_string(q.listed.size()) + " jobs or array tasks queued or running";
    case QueueView::Kind::unreachable: break;
  }
  return "slurm: cannot tell which jobs are queued or running: " + q.why;
}

void refuse_while_queued(const fs::path& outdir) {
  const QueueView q = queue_view(outdir);
  // A query that failed is not taken as an empty queue: jobs may still be there, so only force
  // gets past it.
  if (q.kind == QueueView::Kind::unreachable)
    tools::fail(outdir.string(), "cannot tell whether jobs of an earlier submit are still queued or running (" + q.why +
                                 "); give --force to go ahead");
  if (q.listed.empty()) return;
  std::string some;
  for (std::size_t i = 0; i < q.listed.size() && i < 3; ++i) some += (i ? ", " : "") + q.listed[i];
  if (q.listed.size() > 3) some += ", ...";
  tools::fail(outdir.string(), std::to_string(q.listed.size()) + " jobs of an earlier submit are still queued or running (" +
                               some + "); wait, scancel them, or give --force");
}

void submit(const fs::path& outdir, const SubmitOptions& options) {
  const Manifest m = load_manifest(outdir);
  // Held until submit returns, so that no other runner chooses tasks, takes a list number or adds
  // to the jobs file meanwhile.
  const ByteLock runner = take_runner_lock(outdir, "submit");
  if (!tools::find_on_path("sbatch")) tools::fail("sbatch", "not found on PATH");
  if (!options.force) refuse_while_queued(outdir);
  if (!has_task_index(outdir, m)) write_task_index(outdir, m);
  const std::vector<std::size_t> tasks = unfinished_tasks(outdir, m);
  if (tasks.empty()) {
    std::printf("nothing to submit: %s\n", tally_line(gather(outdir, m)).c_str());
    return;
  }
  const fs::path slurm = outdir / "slurm", script = slurm / "step.sh";
  std::error_code ec;
  fs::create_directories(slurm, ec);
  if (ec) tools::fail(slurm.string(), ec.message());
  tools::write_file_atomically(script, step_script());
  const fs::path list = new_task_list(slurm);
  write_task_list(list, tasks);
  const std::size_t limit = max_array_size();
  const std::size_t pack = options.pack ? *options.pack : default_pack(tasks.size(), limit);
  std::vector<std::size_t> elements((tasks.size() + pack - 1) / pack);
  for (std::size_t e = 0; e < elements.size(); ++e) elements[e] = e;
  const std::string self = tools::self_executable().string();
  const std::string throttle = options.throttle ? '%' + std::to_string(*options.throttle) : "";

  // afterany lets the gather job start once the arrays have ended, whatever their exit status, so
  // failed tasks do not hold it back. The loop appends each id, giving for example
  // afterany:812:813.
  std::string after = "afterany";
  for (const ArrayPart& part : split_into_arrays(elements, limit)) {
    std::vector<std::string> args = {"--job-name=gst-batch", "--chdir=" + slurm.string(), "--output=slurm-%A_%a.out",
                                     "--array=" + part.indices + throttle};
    // The user's options must precede the script path, since sbatch hands everything after it to
    // the script.
    args.insert(args.end(), options.sbatch_args.begin(), options.sbatch_args.end());
    args.insert(args.end(), {script.string(), self, "task", outdir.string(), list.string(), std::to_string(pack),
                             std::to_string(part.offset)});
    const std::string id = sbatch(args);
    // part.tasks holds element numbers here, not task numbers. With 2500 tasks and pack 3,
    // elements 0 to 833 cover list positions from 0 up to min(2500, 834 * 3) = 2500, the end being
    // exclusive.
    const std::size_t first = part.tasks.front() * pack, end = std::min(tasks.size(), (part.tasks.back() + 1) * pack);
    std::printf("array job %s: tasks %s", id.c_str(),
                index_ranges(std::vector<std::size_t>(tasks.begin() + static_cast<std::ptrdiff_t>(first),
                                                      tasks.begin() + static_cast<std::ptrdiff_t>(end)))
                    .c_str());
    if (pack > 1) std::printf(", %zu to an element", pack);
    std::printf("\n");
    std::fflush(stdout);
    // Recorded at once, so that if a later sbatch fails, the arrays already queued are still known
    // to queue_view.
    keep_job(slurm, id);
    after += ":" + id;
  }
  std::vector<std::string> args = {"--job-name=gst-batch-gather", "--chdir=" + slurm.string(),
                                   "--output=slurm-gather-%j.out", "--dependency=" + after};
  args.insert(args.end(), options.sbatch_args.begin(), options.sbatch_args.end());
  args.insert(args.end(), {script.string(), self, "gather", outdir.string()});
  const std::string id = sbatch(args);
  // The gather job is recorded as well, so it also counts as queued while it waits for the arrays.
  keep_job(slurm, id);
  std::printf("gather job %s\n", id.c_str());
}

std::vector<std::string> submitted_jobs(const fs::path& outdir) {
  std::vector<std::string> ids;
  const std::string text = tools::read_file(outdir / "slurm" / "jobs").value_or("");
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);)
    if (!line.empty()) ids.emplace_back(line);
  return ids;
}

}  // namespace batch
