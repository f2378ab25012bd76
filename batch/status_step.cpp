/*
 * Judges the manifest's tasks one by one and prints their tally before asking about the queue, so
 * the queue has no part in the returned status.
 */
#include "batch/status_step.h"

#include <cstdio>
#include <string>

#include "batch/gather.h"
#include "batch/manifest.h"
#include "batch/run_dir.h"
#include "batch/task_state.h"
#include "batch/slurm_submit.h"

namespace batch {

int show_status(const fs::path& outdir) {
  const Manifest m = load_manifest(outdir);
  Tally t;
  std::string changed;
  // k counts from 1, as the run directories do, so task 1 has controls[0].
  for (std::size_t k = 1; k <= m.controls.size(); ++k) {
    const Verdict v = judge(run_dir(outdir, k), m);
    t.add(v.state, m, m.controls[k - 1]);
    if (v.state == TaskState::changed) changed += failure_line(k, m.controls[k - 1], run_dir(outdir, k), v) + "\n";
  }
  std::printf("%s\n%s", tally_line(t).c_str(), changed.c_str());
  if (const std::string line = queue_line(queue_view(outdir)); !line.empty()) std::printf("%s\n", line.c_str());
  return t.done == m.controls.size() ? 0 : 1;
}

}  // namespace batch
