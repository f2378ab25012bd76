#pragma once
// The run step on this machine: the unfinished tasks, several at a time, each as its
// own `gst-batch task` process (the same entry point a Slurm array task calls).
#include <filesystem>

#include "batch/outcome.h"

namespace batch {

namespace fs = std::filesystem;

// Runs every task of OUTDIR that has no status 0, up to `jobs` at a time, then gathers.
Tally run_local(const fs::path& outdir, unsigned jobs);

}  // namespace batch
