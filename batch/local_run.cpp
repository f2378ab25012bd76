#include "batch/local_run.h"

#include <cassert>
#include <string>
#include <vector>

#include "batch/gather.h"
#include "batch/manifest.h"
#include "batch/process.h"

namespace batch {

Tally run_local(const fs::path& outdir, unsigned jobs) {
  assert(jobs >= 1);
  const Manifest m = load_manifest(outdir);
  const fs::path self = self_executable();
  const std::vector<std::size_t> tasks = unfinished_tasks(outdir, m.controls.size());
  std::size_t next = 0, running = 0;
  while (next < tasks.size() || running > 0) {
    while (running < jobs && next < tasks.size()) {
      start({self.string(), "task", outdir.string(), std::to_string(tasks[next++])});
      ++running;
    }
    if (wait_any().first < 0) break;
    --running;
  }
  return gather(outdir);
}

}  // namespace batch
