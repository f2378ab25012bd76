#pragma once
// What a task left: recorded last of all, so a task without a status has not finished.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

namespace fs = std::filesystem;

// Records the program's exit status in run directory dir, atomically.
void record_status(const fs::path& dir, int status);
// The recorded exit status of run directory dir, or nullopt when there is none.
std::optional<int> recorded_status(const fs::path& dir);

// The tasks 1..count of OUTDIR that have no status 0 yet: the ones a resume runs.
std::vector<std::size_t> unfinished_tasks(const fs::path& outdir, std::size_t count);

// A program's report on one line: CRs dropped, empty lines left out, the rest joined
// by one blank ("run-time error F6416: OPEN(X.GST) - file not found").
std::string fold_report(std::string_view stderr_text);

// How many tasks ended with status 0, ended otherwise, or have not ended.
struct Tally {
  std::size_t done = 0, failed = 0, pending = 0;
  // Counts one task by its recorded status.
  void add(std::optional<int> status) { ++(!status ? pending : *status == 0 ? done : failed); }
};
Tally tally(const fs::path& outdir, std::size_t count);
// "20 tasks: 17 done, 2 failed, 1 pending"
std::string tally_line(const Tally& t);

}  // namespace batch
