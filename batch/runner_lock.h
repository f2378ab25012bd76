#pragma once
// One runner per output directory: `run` and `submit` hold OUTDIR's runner lock for as
// long as they work there. A second one is refused with a line that names the holder.
#include <filesystem>
#include <string>

#include "batch/kernel_lock.h"

namespace batch {

namespace fs = std::filesystem;

// The file whose bytes are OUTDIR's locks (byte 0 the runner's, byte K task K's).
fs::path lock_file(const fs::path& outdir);

// Takes OUTDIR's runner lock for `step` and records who holds it; fails, naming the
// holder, when another runner has it.
ByteLock take_runner_lock(const fs::path& outdir, const std::string& step);

}  // namespace batch
