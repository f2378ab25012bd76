#pragma once
// The prepare step: checks everything it is given, then lays out one run directory per
// control file and writes the manifest last.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/manifest.h"

namespace batch {

namespace fs = std::filesystem;

struct PrepareRequest {
  std::string program;                // a program's name
  fs::path datadir;
  fs::path outdir;
  std::vector<std::string> controls;  // as the user named them
  std::optional<fs::path> bindir;     // where the program is, when given
  bool rebuild = false;               // prepare a directory prepared otherwise afresh
  // A sweep: the parameter named (PER, BALL) and its value texts, one task per control
  // file and value, the tasks of the first value first; none when `values` is empty.
  std::string swept{};
  std::vector<std::string> values{};
};

// The program's executable: in bindir when given, else beside gst-batch, else on PATH.
fs::path locate_program(const std::string& program, const std::optional<fs::path>& bindir);

// Checks the program's name and that the data directory and every control file exist;
// the program.
const tables::Description& check_inputs(const std::string& program, const fs::path& datadir,
                                const std::vector<std::string>& controls);

// Checks the request (nothing is created when it is bad); the manifest it describes.
// A sweep's parameter must be the program's second one and its values distinct texts
// that read as numbers.
Manifest describe(const PrepareRequest& r);

// Prepares OUTDIR; returns false when it was already prepared for the same program,
// executable, data directory and control files (nothing changes then). A directory
// prepared otherwise fails, unless `rebuild`: then everything in it is removed and it is
// prepared afresh. One that is not empty and has no manifest fails. When preparing
// fails half-way, what it made is removed again.
bool prepare(const PrepareRequest& r);

}  // namespace batch
