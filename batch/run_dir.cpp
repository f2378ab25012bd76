#include "batch/run_dir.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "batch/control_names.h"
#include "batch/disk_writes.h"
#include "batch/parameter_rewrite.h"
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

// Whether dir/name is a symbolic link; false when it is missing.
bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Whether dir holds what prepare_run_dir makes of this control text, and nothing a run
// leaves: no standard output file, the control file as given, a link for each table
// file the data directory has and none for the others.
bool as_prepared(const Manifest& m, const fs::path& dir, const std::string& text) {
  std::error_code ec;
  if (fs::symlink_status(dir / kStdoutFile, ec).type() != fs::file_type::not_found) return false;
  if (tools::read_file(dir / m.kind().control_file) != text) return false;
  for (const std::string& table : table_names(m.kind(), text))
    if (table_readable(m.datadir / table) != is_link(dir / table)) return false;
  return true;
}

// Fills the fresh run directory dir with the control file and the table links.
void fill_run_dir(const Manifest& m, const fs::path& dir, const std::string& text) {
  write_new_file(dir / m.kind().control_file, text);
  std::error_code ec;
  for (const std::string& table : table_names(m.kind(), text)) {
    const fs::path source = m.datadir / table;
    if (!table_readable(source)) continue;
    fs::create_symlink(source, dir / table, ec);
    if (ec) tools::fail((dir / table).string(), "cannot link the table file: " + ec.message());
  }
}

// Empties run directory dir (its status first) and makes it again.
void clear_run_dir(const fs::path& dir) {
  std::error_code ec;
  fs::remove(dir / kStatusFile, ec);
  fs::remove_all(dir, ec);
  if (ec) tools::fail(dir.string(), "cannot clear the run directory: " + ec.message());
  fs::create_directories(dir, ec);
  if (ec) tools::fail(dir.string(), "cannot create the run directory: " + ec.message());
}

}  // namespace

std::string control_text(const Manifest& m, const Control& control) {
  std::optional<std::string> text = tools::read_file(control.path);
  if (!text) tools::fail(control.given, "cannot read the control file");
  if (control.value.empty()) return std::move(*text);
  Rewrite r = rewrite_second_parameter(m.kind(), *text, control.value);
  if (r.status != RewriteStatus::ok) tools::fail(control.given, static_cast<long>(r.line), rewrite_refusal(m.kind(), r.status));
  return std::move(r.text);
}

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
  clear_run_dir(dir);
  fill_run_dir(m, dir, control_text(m, control));
}

std::string ready_run_dir(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k,
                          bool unrecorded) {
  assert(k >= 1);
  const fs::path dir = run_dir(outdir, k);
  std::string text = control_text(m, control);
  if (unrecorded && as_prepared(m, dir, text)) return text;
  clear_run_dir(dir);
  fill_run_dir(m, dir, text);
  return text;
}

}  // namespace batch
