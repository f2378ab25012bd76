/*
 * Turns the run directories under one output directory into its combined files. gather has
 * gathered_files divide the manifest's tasks into files, and gather_file then judges each task of
 * a file, appends its result bytes and adds its index line, tally count and any failure line to a
 * Listing shared by all the files. The index and the failure report are written from that Listing
 * after the last gathered file. The helpers at the top put a verdict into words for those two, and
 * failure_report reads the failure lines back.
 */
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
  // sigabbrev_np leaves out the prefix ("KILL" for 9) and returns null for a signal it has no
  // abbreviation for.
  const char* abbrev = ::sigabbrev_np(signal);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

// The input that changed, as the failure report names it.
std::string changed_what(const RunInput& in) {
  switch (in.kind) {
    // Without a path, as failure_line has already named the control file earlier on the same line.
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
  // Only a failed task gets this far, and its record must be set. A non-zero signal decides the
  // wording, whatever the exit status holds.
  std::string line = v.record->signal != 0 ? " was killed by " + signal_name(v.record->signal)
                                           : " failed with exit status " + std::to_string(v.record->exit_status);
  std::string report = fold_report(tools::read_file(dir / kStderrFile).value_or(""));
  if (!report.empty()) line += ": " + report;
  return line;
}

// The index's status field: the recorded exit status of a task that ended, else "-".
std::string status_field(const Verdict& v) {
  // A task that ended with status 0 but whose result is lost, unsealed or out of date gets "-"
  // too, so a 0 here means the result was accepted.
  return v.state == TaskState::done || v.state == TaskState::failed ? std::to_string(v.record->exit_status) : "-";
}

// What a sweep's file names add for a value: "-PER-50".
std::string swept_suffix(const Manifest& m, const std::string& value) { return "-" + m.sweep + "-" + value; }

}  // namespace

std::string failure_line(std::size_t k, const Control& control, const fs::path& dir, const Verdict& v) {
  const std::string value = control.value.empty() ? "" : ", value " + control.value;
  return "run " + task_name(k) + " (control file " + escape_field(control.given) + value + ")" + trouble(dir, v);
}

std::vector<std::string> failure_report(const fs::path& outdir) {
  // A missing report reads as empty text. Each line is a view into this local text, so it is
  // copied into the vector.
  const std::string text = tools::read_file(outdir / kFailuresFile).value_or("");
  std::vector<std::string> report;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) report.emplace_back(line);
  return report;
}

std::string gathered_name(const Manifest& m) { return std::string("gathered") + m.kind().extension; }

std::vector<GatheredFile> gathered_files(const Manifest& m) {
  std::vector<GatheredFile> files;
  for (std::size_t k = 1; k <= m.controls.size(); ++k) {
    const std::string& value = m.controls[k - 1].value;
    // A new file starts when the value differs from the previous task's, so a sweep's equal values
    // must be adjacent in the manifest: 10, 10, 50 gives tasks {1, 2} and {3}, but 10, 50, 10
    // would give two entries of the same name.
    if (files.empty() || files.back().value != value) {
      if (m.sweep.empty()) files.push_back({gathered_name(m), kProvenanceFile, value, {}});
      else files.push_back({"gathered" + swept_suffix(m, value) + m.kind().extension,
                            "provenance" + swept_suffix(m, value) + ".jsonld", value, {}});
    }
    files.back().tasks.push_back(k);
  }
  return files;
}

void gather_file(const fs::path& outdir, const Manifest& m, const GatheredFile& f, Listing& listing) {
  tools::AtomicFile results(outdir / f.name);
  std::vector<GatheredTask> provenance;
  std::size_t lines = 0;
  for (const std::size_t k : f.tasks) {
    const fs::path dir = run_dir(outdir, k);
    const Control& control = m.controls[k - 1];
    const Verdict v = judge(dir, m);
    // The columns must match the header gather writes, with the fifth in a sweep only.
    listing.index += task_name(k) + "\t" + status_field(v) + "\t" + (v.has_result ? escape_field(v.result) : "") + "\t" +
                     escape_field(control.given) + (m.sweep.empty() ? "" : "\t" + control.value) + "\n";
    if (v.state != TaskState::done) listing.failures += failure_line(k, control, dir, v) + "\n";
    listing.tally.add(v.state, m, control);
    if (v.state == TaskState::done) {
      std::size_t n = static_cast<std::size_t>(std::count(v.bytes.begin(), v.bytes.end(), '\n'));
      if (!v.bytes.empty() && v.bytes.back() != '\n') ++n;
      const std::optional<std::string> text = tools::read_file((dir / m.kind().control_file).string());
      provenance.push_back({k, control.given, lines + 1, n, *v.record,
                            text ? control_parameters(m.kind(), *text) : std::nullopt});
      lines += n;
    }
    // Appended in any state, so a task that is not done stays out only because its verdict carries
    // no bytes.
    results.append(v.bytes);
  }
  // Must precede write_line_origins, which reads the gathered file back by name and compares it
  // with the line counts above. Its refusal only adds a note; the provenance is written
  // regardless.
  results.commit();
  write_line_origins(outdir, f.name, m, provenance, tools::usable_cpus(io::platform()), listing.notes);
  tools::write_file_atomically(outdir / f.provenance, provenance_text(f.name, m, f.value, provenance));
}

Tally gather(const fs::path& outdir) { return gather(outdir, load_manifest(outdir)); }

Tally gather(const fs::path& outdir, const Manifest& m, std::vector<std::string>* notes) {
  Listing listing;
  listing.index = std::string("run\tstatus\tresult\tcontrol") + (m.sweep.empty() ? "" : "\t" + m.sweep) + "\n";
  for (const GatheredFile& f : gathered_files(m)) gather_file(outdir, m, f, listing);
  // If gathering a file throws, the earlier index and failure report stay as they were.
  tools::write_file_atomically(outdir / kIndexFile, listing.index);
  tools::write_file_atomically(outdir / kFailuresFile, listing.failures);
  if (notes)
    notes->insert(notes->end(), listing.notes.begin(), listing.notes.end());
  else
    for (const std::string& line : listing.notes) std::fprintf(stderr, "gst-batch: %s\n", line.c_str());
  return listing.tally;
}

}  // namespace batch
