#pragma once
// The check step: every control file through the program's own frame, reader and
// computation, with the table files it names, before any cluster time is spent. Each
// runs in a child process of its own on a CheckPlatform: no result file, no TMP, no
// run directory. Several run at a time.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tables/description.h"

namespace batch {

namespace fs = std::filesystem;

// What a control file's run would end with, when it would fail.
struct CheckFailure {
  std::size_t line = 0;  // the control-file line being worked on
  std::string report;    // the program's report, folded onto one line
};

// What the values of a control file's run are: the blocks that gave a line, and per column
// of the result line the values that are lower bounds (no row reaches the threshold).
struct CheckKinds {
  std::size_t lines = 0;
  std::array<std::size_t, tables::kMaxColumns> lower_bounds{};
};

// Runs one control file's text on a CheckPlatform in this process; the failure, or
// nothing when the run would end with status 0. With `kinds`, what the values of the
// lines it would write are (of the lines before the failure, for a run that fails).
std::optional<CheckFailure> check_one(const tables::Description& program, const std::string& control_text, const fs::path& datadir,
                                      CheckKinds* kinds = nullptr);

// For a program whose values can be lower bounds (DREVOK's searched columns), prints on
// standard error, for each good control file with lower bounds, how many of its values
// are; a warning for one whose first value (B) is a lower bound in every line, as when
// TMAX/PER lies below every block's last count; and the total over all of them.
// kinds[i] is nullopt for a control file that would fail.
void report_lower_bounds(const tables::Description& program, const std::vector<std::string>& controls,
                         const std::vector<std::optional<CheckKinds>>& kinds);

// A check's outcome as its child answers the runner: "LINE\n" and the report, or ""
// for a good run.
std::string check_answer(const std::optional<CheckFailure>& f);
// The answer of a finished child as a failure, or nothing for a good run; a child that
// gave no answer ended abnormally.
std::optional<CheckFailure> parse_check_answer(const std::optional<std::string>& answer);

// Checks every control file (as named; they must exist), `jobs` at a time, and prints
// "CONTROL:LINE: report" on standard output for each that would fail, in the order
// given, then the lower bounds of the others (report_lower_bounds). Returns the number
// that would fail.
std::size_t check_all(const tables::Description& program, const fs::path& datadir, const std::vector<std::string>& controls,
                      unsigned jobs);

}  // namespace batch
