#pragma once
// The run directory of one task: where its program runs, with the control file under
// the program's fixed name and the table files linked in from the data directory.
// The local pool and the Slurm array both come through here (by way of run_task).
#include <cstddef>
#include <filesystem>
#include <string>

#include "batch/manifest.h"

namespace batch {

namespace fs = std::filesystem;

// Files a task leaves beside the program's own.
inline constexpr const char* kStatusFile = "status";
inline constexpr const char* kStdoutFile = "stdout";
inline constexpr const char* kStderrFile = "stderr";

// The text of a task's control file as its run directory holds it: the file's bytes,
// in a sweep with the task's value put in (see parameter_rewrite.h). One that cannot be
// read, or rewritten, fails.
std::string control_text(const Manifest& m, const Control& control);

// The number of task k (1-based) as its directory is named: "00001".
std::string task_name(std::size_t k);
// OUTDIR/00001 for k = 1.
fs::path run_dir(const fs::path& outdir, std::size_t k);

// Makes run directory k fresh: first its status goes (so a task stopped half-way never
// looks finished), then everything else; then the control file is copied in under the
// program's name and every table file it names that exists in the data directory is
// linked. A control file or a table file that cannot be read fails.
void prepare_run_dir(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k);

// Makes run directory k ready for a run, as prepare_run_dir would leave it, and returns
// the control file's text. A directory that no run has touched (`unrecorded`: it has no
// status file; and no standard output file) whose control file and links are already
// what prepare_run_dir would make is left as it is.
std::string ready_run_dir(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k,
                          bool unrecorded);

}  // namespace batch
