#pragma once
// One task: the single step both the local pool and a Slurm array task run.
#include <cstddef>
#include <filesystem>

namespace batch {

namespace fs = std::filesystem;

// Runs task k of OUTDIR unless it already ended with status 0: prepares its run
// directory afresh, runs the program there with standard output and error into the
// files stdout and stderr, then records the exit status. Returns that status (0 for a
// task already done).
int run_task(const fs::path& outdir, std::size_t k);

}  // namespace batch
