#include "batch/task.h"

#include "batch/failure.h"
#include "batch/manifest.h"
#include "batch/outcome.h"
#include "batch/process.h"
#include "batch/run_dir.h"

namespace batch {

int run_task(const fs::path& outdir, std::size_t k) {
  const Manifest m = load_manifest(outdir);
  if (k < 1 || k > m.controls.size())
    fail_at(outdir.string(), "no task " + std::to_string(k) + " (tasks 1 to " + std::to_string(m.controls.size()) + ")");
  const fs::path dir = run_dir(outdir, k);
  if (recorded_status(dir) == 0) return 0;
  prepare_run_dir(m, outdir, k);
  int status = run_in_directory(dir, m.executable, m.program, dir / kStdoutFile, dir / kStderrFile);
  record_status(dir, status);
  return status;
}

}  // namespace batch
