#include "batch/local_run.h"

#include <cassert>
#include <string>
#include <vector>

#include "batch/gather.h"
#include "batch/manifest.h"
#include "batch/process_pool.h"
#include "batch/runner_lock.h"
#include "batch/slurm_submit.h"
#include "batch/task.h"
#include "batch/task_index.h"

namespace batch {
namespace {

// A child's answer: how the task ended, or a failure "!WHERE\tWHAT".
std::string answer_of(const Manifest& m, const fs::path& outdir, std::size_t k) {
  try {
    return run_task(m, m.controls[k - 1], outdir, k) == TaskRun::busy ? "busy" : "ran";
  } catch (const Failure& f) {
    return "!" + f.where() + "\t" + f.what();
  }
}

Failure failure_from(const std::string& answer) {
  const std::size_t tab = answer.find('\t');
  return Failure(answer.substr(1, tab - 1), tab == std::string::npos ? "" : answer.substr(tab + 1));
}

}  // namespace

RunOutcome run_local(const fs::path& outdir, unsigned jobs, bool force) {
  assert(jobs >= 1);
  const Manifest m = load_manifest(outdir);
  const ByteLock runner = take_runner_lock(outdir, "run");
  if (!force) refuse_while_queued(outdir);
  if (!has_task_index(outdir, m)) write_task_index(outdir, m);
  const std::vector<std::size_t> tasks = unfinished_tasks(outdir, m);
  RunOutcome out;
  run_pool(
      tasks.size(), jobs, [&](std::size_t i) { return answer_of(m, outdir, tasks[i]); },
      [&](std::size_t, const std::optional<std::string>& answer) {
        if (answer == "busy") ++out.busy;
        if (!answer || answer->empty() || (*answer)[0] != '!') return true;
        if (!out.failure) out.failure = failure_from(*answer);
        return false;
      });
  if (!out.failure) {
    try {
      out.tally = gather(outdir, m);
      return out;
    } catch (const Failure& f) {
      out.failure = f;
    }
  }
  out.tally = tally(outdir, m);
  return out;
}

}  // namespace batch
