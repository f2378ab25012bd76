#include "batch/status_step.h"

#include <cstdio>
#include <string>

#include "batch/manifest.h"
#include "batch/task_state.h"
#include "batch/slurm_submit.h"

namespace batch {

int show_status(const fs::path& outdir) {
  const Manifest m = load_manifest(outdir);
  const Tally t = tally(outdir, m);
  std::printf("%s\n", tally_line(t).c_str());
  if (const std::string line = queue_line(queue_view(outdir)); !line.empty()) std::printf("%s\n", line.c_str());
  return t.done == m.controls.size() ? 0 : 1;
}

}  // namespace batch
