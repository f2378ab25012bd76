#pragma once
// The gather step: the result files of the tasks that ended with status 0, in
// control-file order, into one file (in a sweep, one per value); the index of every
// task; the failure report.
// All three name tasks by number and control files as given, never by the output
// directory's path, so a local and a Slurm run of the same list give the same bytes.
#include <filesystem>
#include <string>
#include <vector>

#include "batch/manifest.h"
#include "batch/task_state.h"

namespace batch {

namespace fs = std::filesystem;

inline constexpr const char* kIndexFile = "index";
inline constexpr const char* kFailuresFile = "failures";

// "gathered" and the program's result extension.
std::string gathered_name(const Manifest& m);

// One file of gathered results: its name, its provenance record's, the value its tasks
// swept ("" without a sweep) and its tasks in order. Without a sweep there is one,
// "gathered.RES" with "provenance.jsonld"; in a sweep one per value, the swept parameter
// and the value as given in the names: "gathered-PER-50.RES", "provenance-PER-50.jsonld".
struct GatheredFile {
  std::string name, provenance, value;
  std::vector<std::size_t> tasks;
};
std::vector<GatheredFile> gathered_files(const Manifest& m);

// What gather writes across its files: the index and failure report lines, the tally.
struct Listing {
  std::string index, failures;
  Tally tally;
  std::vector<std::string> notes;  // what gather has to say besides, one line each
};

// Writes one gathered file of its tasks' results, its provenance record and the record
// of its lines' origins (write_line_origins) into OUTDIR (each atomically), adding each task's index and failure lines and its count to `listing`.
void gather_file(const fs::path& outdir, const Manifest& m, const GatheredFile& f, Listing& listing);

// The failure report's line for task k, which is not done (judged `v`, in `dir`).
std::string failure_line(std::size_t k, const Control& control, const fs::path& dir, const Verdict& v);

// The lines of OUTDIR's failure report, as gather wrote them (none when it has none).
std::vector<std::string> failure_report(const fs::path& outdir);

// Writes the gathered files (gather_file each), the index and the failure report into
// OUTDIR (each atomically) and returns the tally. Every
// task's result is checked against what its run recorded: a missing or changed result
// is reported, counts as pending and is not gathered. What gather has to say besides
// (the record of origins not written, the parameters differing) goes to `notes`, one
// line each without the tool's name, for the caller to print after the tally; without
// `notes`, to standard error at once.
Tally gather(const fs::path& outdir);
Tally gather(const fs::path& outdir, const Manifest& m, std::vector<std::string>* notes = nullptr);

}  // namespace batch
