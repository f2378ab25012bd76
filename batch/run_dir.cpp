#include "batch/run_dir.h"

#include <cassert>
#include <cstdio>
#include <system_error>

#include "batch/control_names.h"
#include "batch/disk_writes.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"

namespace batch {

std::string task_name(std::size_t k) {
  char name[32];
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
    if (!fs::exists(source, ec)) continue;
    fs::create_symlink(source, dir / table, ec);
    if (ec) tools::fail((dir / table).string(), "cannot link the table file: " + ec.message());
  }
}

}  // namespace batch
