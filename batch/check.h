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

#include "tables/description.h"

namespace batch {

namespace fs = std::filesystem;

// What a control file's run would end with, when it would fail.
struct CheckFailure {
  std::size_t line = 0;  // the control-file line being worked on
  std::string report;    // the program's report, folded onto one line
};

// Runs one control file's text on a CheckPlatform in this process; the failure, or
// nothing when the run would end with status 0.
std::optional<CheckFailure> check_one(const tables::Description& program, const std::string& control_text, const fs::path& datadir);

// A check's outcome as its child answers the runner: "LINE\n" and the report, or ""
// for a good run.
std::string check_answer(const std::optional<CheckFailure>& f);
// The answer of a finished child as a failure, or nothing for a good run; a child that
// gave no answer ended abnormally.
std::optional<CheckFailure> parse_check_answer(const std::optional<std::string>& answer);

// Checks every control file (as named; they must exist), `jobs` at a time, and prints
// "CONTROL:LINE: report" on standard output for each that would fail, in the order
// given. Returns the number that would fail.
std::size_t check_all(const tables::Description& program, const fs::path& datadir, const std::vector<std::string>& controls,
                      unsigned jobs);

}  // namespace batch
