#include "batch/prepare.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "batch/parameter_rewrite.h"
#include "batch/progress.h"
#include "batch/run_dir.h"
#include "batch/runner_lock.h"
#include "io/platform.h"
#include "tools/failure.h"
#include "tools/process.h"
#include "tools/programs.h"

namespace batch {
namespace {

bool is_executable(const fs::path& p) {
  std::error_code ec;
  // access alone would also accept a directory, whose X bit means it can be searched, so the file
  // type is checked too.
  return ::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p, ec);
}

// What differs between the manifest found and the one wanted, or "" when nothing does.
std::string difference(const Manifest& found, const Manifest& wanted) {
  // The first mismatch decides the message, so a directory made for drevok and now wanted for
  // fanlir reports the program, even if its data directory differs as well.
  if (found.program != wanted.program) return "prepared for " + found.program + ", not " + wanted.program;
  if (found.executable != wanted.executable)
    return "prepared with " + found.executable.string() + ", not " + wanted.executable.string();
  if (found.datadir != wanted.datadir || found.controls != wanted.controls)
    return "prepared for other control files or another data directory";
  return "";
}

// Empties a prepared output directory but for its runner lock, which it holds meanwhile.
void empty_outdir(const fs::path& outdir) {
  const ByteLock runner = take_runner_lock(outdir, "prepare --rebuild");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(outdir, ec)) {
    if (entry.path().filename() == lock_file(outdir).filename()) continue;
    fs::remove_all(entry.path(), ec);
    if (ec) break;
  }
  if (ec) tools::fail(outdir.string(), "cannot empty it: " + ec.message());
}

// Refuses an output directory that holds anything but a matching manifest, unless
// `rebuild`, which empties any prepared one; true when it holds that manifest and is
// kept as it is.
bool check_outdir(const fs::path& outdir, const Manifest& wanted, bool rebuild) {
  std::error_code ec;
  if (!fs::exists(outdir, ec)) return false;
  if (!fs::is_directory(outdir, ec)) tools::fail(outdir.string(), "not a directory");
  if (std::optional<Manifest> found = find_manifest(outdir)) {
    const std::string differs = difference(*found, wanted);
    if (!rebuild && differs.empty()) return true;
    if (!rebuild) tools::fail(outdir.string(), differs + "; give --rebuild to prepare it afresh");
    empty_outdir(outdir);
    return false;
  }
  if (!fs::is_empty(outdir, ec)) tools::fail(outdir.string(), "not empty and not a gst-batch output directory");
  return false;
}

bool same_but_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Refuses a sweep of a parameter the program does not have second, and a value that is
// not a number as the programs read it, or given twice.
void check_sweep(const tables::Description& d, const PrepareRequest& r) {
  if (r.values.empty()) return;
  std::string option = "--";
  for (const char c : r.swept) option += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (r.swept != d.parameter_names[1])
    tools::fail(option + " is not for " + d.name + ", whose swept parameter is " + d.parameter_names[1]);
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    if (!is_sweep_value(r.values[i])) tools::fail(option + ": '" + r.values[i] + "' is not a number as " + d.name + " reads it");
    // Twice also when only the case of an exponent letter differs: the files gather
    // names after them must differ on a file system that ignores case.
    for (std::size_t j = 0; j < i; ++j)
      if (same_but_case(r.values[j], r.values[i])) tools::fail(option + ": '" + r.values[i] + "' given twice");
  }
}

}  // namespace

fs::path locate_program(const std::string& program, const std::optional<fs::path>& bindir) {
  if (bindir) {
    // A given bindir is final: when the program isn't there, the search doesn't go on to the other
    // places.
    fs::path exe = fs::absolute(*bindir / program);
    if (!is_executable(exe)) tools::fail(bindir->string(), "no executable " + program + " there");
    return exe.lexically_normal();
  }
  fs::path beside = tools::self_executable().parent_path() / program;
  if (is_executable(beside)) return beside;
  if (std::optional<fs::path> found = tools::find_on_path(program)) return fs::absolute(*found).lexically_normal();
  tools::fail(program + " not found beside gst-batch or on PATH (use -b BINDIR)");
}

const tables::Description& check_inputs(const std::string& program, const fs::path& datadir,
                                const std::vector<std::string>& controls) {
  const tables::Description* described = tools::find_program(program);
  if (!described) tools::fail("unknown program '" + program + "' (" + tools::program_names() + ")");
  std::error_code ec;
  if (!fs::is_directory(datadir, ec)) tools::fail(datadir.string(), "no such data directory");
  for (const std::string& given : controls)
    if (!fs::is_regular_file(given, ec)) tools::fail(given, "no such control file");
  return *described;
}

Manifest describe(const PrepareRequest& r) {
  const tables::Description& d = check_inputs(r.program, r.datadir, r.controls);
  check_sweep(d, r);
  Manifest m{r.program, fs::absolute(r.datadir).lexically_normal(), locate_program(r.program, r.bindir), {}};
  if (!r.values.empty()) m.sweep = r.swept;
  const std::vector<std::string> one{""};
  for (const std::string& value : r.values.empty() ? one : r.values)
    for (const std::string& given : r.controls)
      m.controls.push_back(Control{given, fs::absolute(given).lexically_normal(), value});
  return m;
}

bool prepare(const PrepareRequest& r) {
  const Manifest m = describe(r);
  if (check_outdir(r.outdir, m, r.rebuild)) return false;
  std::error_code ec;
  const bool created = !fs::exists(r.outdir, ec);
  fs::create_directories(r.outdir, ec);
  if (ec) tools::fail(r.outdir.string(), "cannot create the output directory: " + ec.message());
  try {
    Progress progress(io::platform(), stderr_is_terminal() && m.controls.size() >= kLargeCollection,
                      {"prepare", "done", nullptr}, m.controls.size());
    for (std::size_t k = 1; k <= m.controls.size(); ++k) {
      prepare_run_dir(m, m.controls[k - 1], r.outdir, k);
      progress.ok();
    }
    write_manifest(r.outdir, m);
  } catch (...) {
    if (created) {
      fs::remove_all(r.outdir, ec);
    } else {
      for (const auto& entry : fs::directory_iterator(r.outdir, ec)) fs::remove_all(entry.path(), ec);
    }
    throw;
  }
  return true;
}

}  // namespace batch
