#pragma once
// What a task left in its run directory, in the status file: "started" while it runs,
// then its end, written last of all. A task ended with status 0 also records its result
// file's name, size and content hash, so that every later step can tell whether the
// result is still the one the run wrote. A task is done only while that holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/manifest.h"

namespace batch {

namespace fs = std::filesystem;

// A result file as its run left it.
struct ResultSeal {
  std::string name;  // in the run directory
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // content_hash of its bytes
  bool operator==(const ResultSeal&) const = default;
};

// A 64-bit hash of the bytes (FNV-1a): it tells a changed result file from the one
// the run wrote.
std::uint64_t content_hash(std::string_view bytes);

// The status file's content.
struct StatusRecord {
  enum class State { started, ended };
  State state = State::started;
  int exit_status = 0;             // ended: the program's exit status (128 + signal)
  int signal = 0;                  // ended by a signal: its number
  std::optional<ResultSeal> seal;  // ended with status 0 (absent in directories of older runs)
  bool operator==(const StatusRecord&) const = default;
};
std::string status_text(const StatusRecord& r);
// nullopt for a text that is no status record.
std::optional<StatusRecord> parse_status(std::string_view text);

// Records that the task in dir has started.
void record_start(const fs::path& dir);
// Records the task's end in dir: a result file is first flushed to the disk, then the
// status file replaces "started" in one rename. The record itself needs no flush: the
// seal tells a result that a crash took from the one the run wrote (the task then runs
// again), and a lost record leaves the task to run again; the runner flushes the
// whole file system once at its end (sync_file_system).
void record_end(const fs::path& dir, const StatusRecord& r);
// Replaces the status record in dir in one rename, without a flush.
void write_status(const fs::path& dir, const StatusRecord& r);

// Flushes everything written to the file system that holds `path`.
void sync_file_system(const fs::path& path);

// The record in dir, or nullopt when there is none (the task has not run).
std::optional<StatusRecord> recorded_status(const fs::path& dir);

// Where a task stands, the one classification the runs, the tally and gather share.
enum class TaskState {
  not_run,      // no status file
  unfinished,   // started, never ended
  failed,       // ended with a status other than 0
  result_lost,  // ended with 0, but its result file is missing or not the one it wrote
  done,         // ended with 0 and its result is intact
};
struct Verdict {
  TaskState state = TaskState::not_run;
  std::optional<StatusRecord> record;
  std::string result;        // the result file's name, when known
  bool has_result = false;  // whether that file is there
  std::string bytes;        // done: the result file's content
};
// Reads and verifies the task in dir (a run of the manifest's program).
Verdict judge(const fs::path& dir, const Manifest& m);

// The tasks 1..count of OUTDIR that are not done: the ones a resume runs.
std::vector<std::size_t> unfinished_tasks(const fs::path& outdir, const Manifest& m);

// A program's report on one line: CRs dropped, empty lines left out, the rest joined
// by one blank ("run-time error F6416: OPEN(X.GST) - file not found").
std::string fold_report(std::string_view stderr_text);

// How many tasks are done, have failed, or are still to run (not run, unfinished, or
// with a lost result).
struct Tally {
  std::size_t done = 0, failed = 0, pending = 0;
  void add(TaskState s) { ++(s == TaskState::done ? done : s == TaskState::failed ? failed : pending); }
};
Tally tally(const fs::path& outdir, const Manifest& m);
// "20 tasks: 17 done, 2 failed, 1 pending"
std::string tally_line(const Tally& t);

}  // namespace batch
