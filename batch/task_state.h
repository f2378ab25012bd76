#pragma once
// Where a task stands, judged from its status record and its result file: the one
// classification the runs, the tally and gather share. A task is done only while its
// result is the one its run sealed.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/manifest.h"
#include "batch/status_record.h"

namespace batch {

namespace fs = std::filesystem;

// Where a task stands, the one classification the runs, the tally and gather share.
enum class TaskState {
  not_run,      // no status file
  unfinished,   // started, never ended
  failed,       // ended with a status other than 0
  result_lost,  // ended with 0, but its result file is missing or not the one it wrote
  unsealed,     // ended with 0 without a seal in a directory whose records have one
  changed,      // ended with 0, result intact, but an input changed since its run
  done,         // ended with 0 and its result is intact
};
struct Verdict {
  TaskState state = TaskState::not_run;
  std::optional<StatusRecord> record;
  std::string result;        // the result file's name, when known
  bool has_result = false;  // whether that file is there
  std::string bytes;        // done: the result file's content
  std::optional<RunInput> changed;  // changed: the input that changed
};
// Reads and verifies the task in dir (a run of the manifest's program).
Verdict judge(const fs::path& dir, const Manifest& m);

// The tasks 1..count of OUTDIR that are not done: the ones a resume runs.
std::vector<std::size_t> unfinished_tasks(const fs::path& outdir, const Manifest& m);

// A program's report on one line: CRs dropped, empty lines left out, the rest joined
// by one blank ("run-time error F6416: OPEN(X.GST) - file not found").
std::string fold_report(std::string_view stderr_text);

// How many tasks are done, have failed, or are still to run (not run, unfinished,
// unsealed, changed, or with a lost result).
struct Counts {
  std::size_t done = 0, failed = 0, pending = 0;
  void add(TaskState s) { ++(s == TaskState::done ? done : s == TaskState::failed ? failed : pending); }
};
// The counts of all tasks and, in a sweep, of each value's tasks, in the values' order.
struct Tally : Counts {
  std::string swept;  // the swept parameter, or "" without a sweep
  std::vector<std::pair<std::string, Counts>> by_value;
  using Counts::add;
  // Counts a task of the manifest's, under its value too in a sweep.
  void add(TaskState s, const Manifest& m, const Control& c);
};
Tally tally(const fs::path& outdir, const Manifest& m);
// "20 tasks: 17 done, 2 failed, 1 pending"; in a sweep, then a line for each value:
// "PER 50: 10 tasks: 9 done, 1 failed, 0 pending".
std::string tally_line(const Tally& t);

}  // namespace batch
