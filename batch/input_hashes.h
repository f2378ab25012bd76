#pragma once
// The content hashes of the files runs read (table files, programs, control files),
// each file hashed at most once in a process: a runner hashes the files its tasks share
// before it starts them, and the tasks, forked from it, find them hashed.
#include <filesystem>
#include <string>
#include <vector>

#include "batch/manifest.h"
#include "batch/status_record.h"

namespace batch {

namespace fs = std::filesystem;

// The file's content_hash, or "" when it cannot be read; remembered for the process's life.
std::string file_hash(const fs::path& path);

// What a run of `control` in `dir` read: the control file (its bytes as copied into the
// run directory; in a sweep, the file's own bytes, the value being the manifest's), each
// table file linked into the run directory, and the program.
std::vector<RunInput> run_inputs(const Manifest& m, const Control& control, const fs::path& dir,
                                 const std::string& control_text);

// The first of the recorded inputs whose file is no longer what the run read (changed,
// gone, or another program in the manifest), or nullptr.
const RunInput* changed_input(const std::vector<RunInput>& inputs, const Manifest& m);

// Hashes, once, the program and every table file the control files of these tasks name.
void hash_shared_inputs(const Manifest& m, const std::vector<std::size_t>& tasks);

}  // namespace batch
