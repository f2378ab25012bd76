#pragma once
// The check step: every control file through the program's own frame, reader and
// computation, with the table files it names, before any cluster time is spent. Each
// runs in a child process of its own on a CheckPlatform: no result file, no TMP, no
// run directory. Several run at a time.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/check_answer.h"
#include "tables/description.h"

namespace batch {

namespace fs = std::filesystem;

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

// What the runner makes of a finished check child's answer (nullopt: it gave none): the
// answer decoded; a child that gave none ended abnormally, and one whose answer cannot be
// read counts as failing too, at line 0.
CheckAnswer heard_answer(const std::optional<std::string>& answer);

// Checks every control file (as named; they must exist), `jobs` at a time, and prints
// "CONTROL:LINE: report" on standard output for each that would fail, in the order
// given, then the lower bounds of the others (report_lower_bounds). Returns the number
// that would fail.
std::size_t check_all(const tables::Description& program, const fs::path& datadir, const std::vector<std::string>& controls,
                      unsigned jobs);

}  // namespace batch
