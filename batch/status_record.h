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
#include <vector>

namespace batch {

namespace fs = std::filesystem;

// A result file as its run left it.
struct ResultSeal {
  std::string name;  // in the run directory
  std::uint64_t size = 0;
  std::string hash;  // content_hash of its bytes (legacy_hash in older directories)
  bool operator==(const ResultSeal&) const = default;
};

// SHA-256 of the bytes in hexadecimal: it tells a changed file from the one a run
// wrote or read.
std::string content_hash(std::string_view bytes);
// The 64-bit FNV-1a hash in 16 hexadecimal digits that seals of older runs hold.
std::string legacy_hash(std::string_view bytes);
// Whether the bytes are the ones the seal was made of.
bool seal_matches(const ResultSeal& seal, std::string_view bytes);

// A file a run read, as it was then: its control file, each table file linked into its
// run directory, and the program (with the version of the tools that ran it).
struct RunInput {
  enum class Kind { control, table, program };
  Kind kind = Kind::control;
  std::string path;     // absolute: the control file as given, DATADIR/table, the program
  std::string hash;     // content_hash
  std::string version;  // the program's
  bool operator==(const RunInput&) const = default;
};

// Where and when a task ran.
struct RunPlace {
  std::string host, start, end;  // start and end as 2026-01-31T23:59:59Z
  bool operator==(const RunPlace&) const = default;
};

// The status file's content.
struct StatusRecord {
  enum class State { started, ended };
  State state = State::started;
  int exit_status = 0;             // ended: the program's exit status (128 + signal)
  int signal = 0;                  // ended by a signal: its number
  std::optional<ResultSeal> seal;  // ended with status 0 (absent in directories of older runs)
  std::vector<RunInput> inputs;    // sealed: what the run read (none in older directories)
  std::optional<RunPlace> place;   // sealed: where and when it ran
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
