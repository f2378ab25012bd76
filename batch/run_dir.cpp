/*
 * Lays out the directory one task runs in. prepare_run_dir clears any earlier directory, copies
 * the control file in and links the data tables named in its text, with run_dir and task_name
 * supplying the path. A failure part-way leaves what was made so far, and prepare does the
 * cleanup.
 */
#include "batch/run_dir.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "batch/control_names.h"
#include "batch/disk_writes.h"
#include "tools/file_bytes.h"
#include "io/platform.h"
#include "tools/failure.h"

namespace batch {
namespace {

// Whether the data directory has this table file; one that is there but cannot be read
// (an unreadable data directory included) fails, since every run would then fail.
bool table_readable(const fs::path& source) {
  const int handle = io::platform().open_existing(source, io::Access::read_only);
  // The platform layer returns a negative errno value. A missing file or a path component that
  // isn't a directory counts as absent; other errors, such as denied permission, are failures.
  if (handle == -ENOENT || handle == -ENOTDIR) return false;
  if (handle < 0) tools::fail(source.string(), std::string("cannot read the table file: ") + std::strerror(-handle));
  io::platform().close(handle);
  return true;
}

}  // namespace

std::string task_name(std::size_t k) {
  char name[32];
  // Five digits is a minimum width: 42 gives 00042, and 100000 gives six digits.
  std::snprintf(name, sizeof name, "%05zu", k);
  return name;
}

fs::path run_dir(const fs::path& outdir, std::size_t k) { return outdir / task_name(k); }

void prepare_run_dir(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k) {
  assert(k >= 1);
  const fs::path dir = run_dir(outdir, k);
  std::error_code ec;
  fs::remove(dir / kStatusFile, ec);
  fs::remove_all(dir, ec);
  if (ec) tools::fail(dir.string(), "cannot clear the run directory: " + ec.message());
  fs::create_directories(dir, ec);
  if (ec) tools::fail(dir.string(), "cannot create the run directory: " + ec.message());

  std::optional<std::string> text = tools::read_file(control.path);
  if (!text) tools::fail(control.given, "cannot read the control file");
  write_new_file(dir / m.kind().control_file, *text);
  for (const std::string& table : table_names(*text)) {
    const fs::path source = m.datadir / table;
    // An absent table is skipped rather than linked, so the directory gets no dangling link for
    // it.
    if (!table_readable(source)) continue;
    fs::create_symlink(source, dir / table, ec);
    if (ec) tools::fail((dir / table).string(), "cannot link the table file: " + ec.message());
  }
}

}  // namespace batch
