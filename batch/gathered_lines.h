#pragma once
// The record of a gathered file's line origins (tools/line_origins.h), written beside
// it: each task's control file run again on its tables, as check runs it, to learn
// which table file and block wrote each of its lines and what each value is; and the
// note on standard error when the gathered lines were computed with different parameters.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/manifest.h"
#include "batch/provenance.h"
#include "tables/description.h"

namespace batch {

namespace fs = std::filesystem;

// The record's name beside gathered file `gathered`: "gathered.lines" for "gathered.RES".
std::string line_origins_name(const std::string& gathered);

// The parameters control-file text gives the program, or nullopt when it cannot be read.
std::optional<tables::Parameters> control_parameters(const tables::Description& program, const std::string& control_text);

// Writes OUTDIR/line_origins_name(gathered), the origins of the lines of OUTDIR/gathered,
// which holds the lines of `tasks` in order, running the tasks `jobs` at a time. Each
// task's run must give its lines in the gathered file exactly; when one does not (a
// table changed since its run, a run that now fails), no record is written, an earlier
// one is removed, and a line for standard error, appended to `notes`, says which task
// disagrees and how. Also appends parameters_note. Returns whether the record was written.
bool write_line_origins(const fs::path& outdir, const std::string& gathered, const Manifest& m,
                        const std::vector<GatheredTask>& tasks, unsigned jobs, std::vector<std::string>& notes);

// The note on a gathered file whose tasks with lines differ in their parameters
// ("gathered.RES holds lines of 3 values of PER: 10, 50, 100; gathered.lines gives each
// line's"), or nullopt when they agree. `recorded`: whether the record was written.
std::optional<std::string> parameters_note(const tables::Description& program, const std::string& gathered,
                                           const std::vector<GatheredTask>& tasks, bool recorded);

}  // namespace batch
