/*
 * Prints how many of a directory's tasks are done, failed or pending and, when jobs were submitted
 * and squeue can be found, how many the queue still lists. The return value rests on the tally
 * alone, so a queue query that fails only leaves its line out.
 */
#include "batch/status.h"

#include <cstdio>
#include <string>

#include "batch/manifest.h"
#include "batch/outcome.h"
#include "batch/process.h"
#include "batch/slurm_submit.h"

namespace batch {
namespace {

// The number of lines squeue lists for the jobs (array tasks count one by one), or -1.
long queued(const std::vector<std::string>& jobs) {
  std::string list;
  for (const std::string& id : jobs) list += (list.empty() ? "" : ",") + id;
  // -h drops the heading and -r puts each array task on its own line, so counting line ends counts
  // the tasks.
  std::optional<Captured> q = capture({"squeue", "-h", "-r", "-o", "%i", "-j", list}, /*quiet=*/true);
  if (!q || q->status != 0) return -1;
  long lines = 0;
  for (char c : q->out) lines += c == '\n';
  return lines;
}

}  // namespace

int show_status(const fs::path& outdir) {
  const Manifest m = load_manifest(outdir);
  const Tally t = tally(outdir, m.controls.size());
  std::printf("%s\n", tally_line(t).c_str());
  const std::vector<std::string> jobs = submitted_jobs(outdir);
  if (!jobs.empty() && find_on_path("squeue")) {
    long n = queued(jobs);
    if (n >= 0) std::printf("slurm: %ld jobs or array tasks queued or running\n", n);
  }
  return t.done == m.controls.size() ? 0 : 1;
}

}  // namespace batch
