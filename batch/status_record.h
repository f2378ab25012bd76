#pragma once
// What a task left in its run directory, in the status file: "started" while it runs,
// then its end, written last of all. A task ended with status 0 also records its result
// file's name, size and content hash (its seal), so that every later step can tell
// whether the result is still the one the run wrote.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
// whole file system once at its end (sync_file_system). A failed flush fails before
// the record is written.
void record_end(const fs::path& dir, const StatusRecord& r);
// Replaces the status record in dir in one rename, without a flush.
void write_status(const fs::path& dir, const StatusRecord& r);

// The record in dir, or nullopt when there is none (the task has not run).
std::optional<StatusRecord> recorded_status(const fs::path& dir);

}  // namespace batch
