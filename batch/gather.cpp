#include "batch/gather.h"

#include <optional>

#include "batch/control_names.h"
#include "batch/files.h"
#include "batch/run_dir.h"

namespace batch {
namespace {

// One line of the failure report, or "" for a task that ended with status 0.
std::string failure_entry(const fs::path& dir, std::size_t k, const Control& c, std::optional<int> status) {
  const std::string who = "run " + task_name(k) + " (control file " + escape_field(c.given) + ")";
  if (!status) return who + " has not run\n";
  if (*status == 0) return "";
  std::string line = who + " failed with exit status " + std::to_string(*status);
  std::string report = fold_report(read_file(dir / kStderrFile).value_or(""));
  if (!report.empty()) line += ": " + report;
  return line + "\n";
}

}  // namespace

std::string gathered_name(const Manifest& m) { return std::string("gathered") + m.kind().extension; }

Tally gather(const fs::path& outdir) {
  const Manifest m = load_manifest(outdir);
  AtomicFile results(outdir / gathered_name(m));
  std::string index = "run\tstatus\tresult\tcontrol\n", failures;
  Tally t;
  for (std::size_t k = 1; k <= m.controls.size(); ++k) {
    const fs::path dir = run_dir(outdir, k);
    const std::optional<int> status = recorded_status(dir);
    std::string result;
    if (std::optional<std::string> control = read_file(dir / m.kind().control_file)) {
      result = result_name(*control, m.kind().extension);
      std::error_code ec;
      if (!fs::exists(dir / result, ec)) result.clear();
    }
    index += task_name(k) + "\t" + (status ? std::to_string(*status) : "-") + "\t" + escape_field(result) + "\t" +
             escape_field(m.controls[k - 1].given) + "\n";
    failures += failure_entry(dir, k, m.controls[k - 1], status);
    t.add(status);
    if (status == 0 && !result.empty()) results.append_file(dir / result);
  }
  results.commit();
  write_file_atomically(outdir / kIndexFile, index);
  write_file_atomically(outdir / kFailuresFile, failures);
  return t;
}

}  // namespace batch
