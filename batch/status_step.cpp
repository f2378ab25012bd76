#include "batch/status_step.h"

#include <cstdio>
#include <optional>

#include "batch/manifest.h"
#include "batch/task_state.h"
#include "batch/slurm_submit.h"

namespace batch {

int show_status(const fs::path& outdir) {
  const Manifest m = load_manifest(outdir);
  const Tally t = tally(outdir, m);
  std::printf("%s\n", tally_line(t).c_str());
  if (std::optional<std::size_t> n = queued_jobs(outdir))
    std::printf("slurm: %zu jobs or array tasks queued or running\n", *n);
  return t.done == m.controls.size() ? 0 : 1;
}

}  // namespace batch
