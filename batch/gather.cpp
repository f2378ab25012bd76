#include "batch/gather.h"

#include <string.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "batch/field_escape.h"
#include "batch/gathered_lines.h"
#include "batch/provenance.h"
#include "batch/run_dir.h"
#include "io/platform.h"
#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/lines.h"
#include "tools/usable_cpus.h"

namespace batch {
namespace {

// "SIGKILL" for 9; "signal 64" for a number without a name.
std::string signal_name(int signal) {
  const char* abbrev = ::sigabbrev_np(signal);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

// The input that changed, as the failure report names it.
std::string changed_what(const RunInput& in) {
  switch (in.kind) {
    case RunInput::Kind::control: return "control file";
    case RunInput::Kind::table: return "table file " + escape_field(in.path);
    case RunInput::Kind::program: break;
  }
  return "program " + escape_field(in.path);
}

// What went wrong with a task that is not done, after "run 00005 (control file X)".
std::string trouble(const fs::path& dir, const Verdict& v) {
  switch (v.state) {
    case TaskState::done: return "";
    case TaskState::not_run: return " has not run";
    case TaskState::unfinished: return " started but did not finish";
    case TaskState::result_lost:
      return " ended with status 0, but its result file " + escape_field(v.result) +
             (v.has_result ? " is not the one it wrote" : " is missing") + "; the next run runs it again";
    case TaskState::changed:
      return " changed since its run: its " + changed_what(*v.changed) + "; the next run runs it again";
    case TaskState::unsealed:
      return " ended with status 0, but its status file lacks the seal of its result; the next run runs it again";
    case TaskState::failed: break;
  }
  std::string line = v.record->signal != 0 ? " was killed by " + signal_name(v.record->signal)
                                           : " failed with exit status " + std::to_string(v.record->exit_status);
  std::string report = fold_report(tools::read_file(dir / kStderrFile).value_or(""));
  if (!report.empty()) line += ": " + report;
  return line;
}

// The index's status field: the recorded exit status of a task that ended, else "-".
std::string status_field(const Verdict& v) {
  return v.state == TaskState::done || v.state == TaskState::failed ? std::to_string(v.record->exit_status) : "-";
}

}  // namespace

std::string failure_line(std::size_t k, const Control& control, const fs::path& dir, const Verdict& v) {
  return "run " + task_name(k) + " (control file " + escape_field(control.given) + ")" + trouble(dir, v);
}

std::vector<std::string> failure_report(const fs::path& outdir) {
  const std::string text = tools::read_file(outdir / kFailuresFile).value_or("");
  std::vector<std::string> report;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) report.emplace_back(line);
  return report;
}

std::string gathered_name(const Manifest& m) { return std::string("gathered") + m.kind().extension; }

Tally gather(const fs::path& outdir) { return gather(outdir, load_manifest(outdir)); }

Tally gather(const fs::path& outdir, const Manifest& m, std::vector<std::string>* notes) {
  tools::AtomicFile results(outdir / gathered_name(m));
  std::string index = "run\tstatus\tresult\tcontrol\n", failures;
  Tally t;
  std::vector<GatheredTask> provenance;
  std::size_t lines = 0;
  for (std::size_t k = 1; k <= m.controls.size(); ++k) {
    const fs::path dir = run_dir(outdir, k);
    const Verdict v = judge(dir, m);
    const std::string given = escape_field(m.controls[k - 1].given);
    index += task_name(k) + "\t" + status_field(v) + "\t" + (v.has_result ? escape_field(v.result) : "") + "\t" + given + "\n";
    if (v.state != TaskState::done) failures += failure_line(k, m.controls[k - 1], dir, v) + "\n";
    t.add(v.state);
    if (v.state == TaskState::done) {
      std::size_t n = static_cast<std::size_t>(std::count(v.bytes.begin(), v.bytes.end(), '\n'));
      if (!v.bytes.empty() && v.bytes.back() != '\n') ++n;
      const std::optional<std::string> control = tools::read_file((dir / m.kind().control_file).string());
      provenance.push_back({k, m.controls[k - 1].given, lines + 1, n, *v.record,
                            control ? control_parameters(m.kind(), *control) : std::nullopt});
      lines += n;
    }
    results.append(v.bytes);
  }
  results.commit();
  std::vector<std::string> said;
  write_line_origins(outdir, gathered_name(m), m, provenance, tools::usable_cpus(io::platform()), notes ? *notes : said);
  for (const std::string& line : said) std::fprintf(stderr, "gst-batch: %s\n", line.c_str());
  tools::write_file_atomically(outdir / kProvenanceFile, provenance_text(gathered_name(m), m, provenance));
  tools::write_file_atomically(outdir / kIndexFile, index);
  tools::write_file_atomically(outdir / kFailuresFile, failures);
  return t;
}

}  // namespace batch
