/*
 * Derives a task's state from its status record, its result file and its inputs, and builds both
 * the resume list and the tally on that one verdict. Nothing is kept between calls: each pass over
 * the tasks judges every directory again, so two passes can differ while tasks are running.
 */
#include "batch/task_state.h"

#include <algorithm>

#include "batch/control_names.h"
#include "batch/input_hashes.h"
#include "batch/run_dir.h"
#include "tools/file_bytes.h"
#include "tools/lines.h"

namespace batch {
namespace {

// The name of the result file that dir's control file gives, or "" when it has none.
std::string result_named_in(const fs::path& dir, const Manifest& m) {
  // An unreadable control file gives the same empty name as one that names no result.
  std::optional<std::string> control = tools::read_file(dir / m.kind().control_file);
  return control ? result_name(*control, m.kind().extension) : std::string();
}

}  // namespace

Verdict judge(const fs::path& dir, const Manifest& m) {
  Verdict v;
  v.record = recorded_status(dir);
  // A task that never ended has no result to speak of.
  if (!v.record || v.record->state == StatusRecord::State::started) {
    v.state = v.record ? TaskState::unfinished : TaskState::not_run;
    return v;
  }
  // The seal's name wins over the control file's, which serves only records without a seal.
  v.result = v.record && v.record->seal ? v.record->seal->name : result_named_in(dir, m);
  std::optional<std::string> bytes;
  if (!v.result.empty()) bytes = tools::read_file(dir / v.result);
  v.has_result = bytes.has_value();
  // The first test that holds decides, so a nonzero exit status gives failed even when the result
  // is missing too, and changed is reached only with the result intact.
  if (v.record->exit_status != 0) v.state = TaskState::failed;
  else if (m.status_format >= 2 && !(v.record->seal && v.record->place)) v.state = TaskState::unsealed;
  else if (!bytes) v.state = TaskState::result_lost;
  else if (v.record->seal && !seal_matches(*v.record->seal, *bytes)) v.state = TaskState::result_lost;
  else if (const RunInput* in = changed_input(v.record->inputs, m)) v.state = TaskState::changed, v.changed = *in;
  else v.state = TaskState::done, v.bytes = std::move(*bytes);
  return v;
}

std::vector<std::size_t> unfinished_tasks(const fs::path& outdir, const Manifest& m) {
  std::vector<std::size_t> tasks;
  // Tasks count from 1, and failed ones are listed as well.
  for (std::size_t k = 1; k <= m.controls.size(); ++k)
    if (judge(run_dir(outdir, k), m).state != TaskState::done) tasks.push_back(k);
  return tasks;
}

std::string fold_report(std::string_view text) {
  std::string out;
  tools::Lines lines(text);
  for (std::string_view line; lines.next(line);) {
    std::string kept;
    for (char c : line)
      if (c != '\r') kept += c;
    // Tested after the CRs are gone, so a line holding only a CR adds no blank: "A", CR, "B" gives
    // "A B".
    if (kept.empty()) continue;
    if (!out.empty()) out += ' ';
    out += kept;
  }
  return out;
}

void Tally::add(TaskState s, const Manifest& m, const Control& c) {
  add(s);
  if (m.sweep.empty()) return;
  swept = m.sweep;
  auto at = std::find_if(by_value.begin(), by_value.end(), [&](const auto& v) { return v.first == c.value; });
  // A value gets its entry when first met: 50, 100, 50 gives two entries, 50 first. The iterator
  // is taken from insert because growth can invalidate the old one.
  if (at == by_value.end()) at = by_value.insert(at, {c.value, Counts{}});
  at->second.add(s);
}

Tally tally(const fs::path& outdir, const Manifest& m) {
  Tally t;
  for (std::size_t k = 1; k <= m.controls.size(); ++k) t.add(judge(run_dir(outdir, k), m).state, m, m.controls[k - 1]);
  return t;
}

namespace {

// "20 tasks: 17 done, 2 failed, 1 pending"
std::string counts_line(const Counts& c) {
  return std::to_string(c.done + c.failed + c.pending) + " tasks: " + std::to_string(c.done) + " done, " +
         std::to_string(c.failed) + " failed, " + std::to_string(c.pending) + " pending";
}

}  // namespace

std::string tally_line(const Tally& t) {
  std::string line = counts_line(t);
  // Without a sweep by_value is empty and the report stays one line; no newline ends it.
  for (const auto& [value, counts] : t.by_value) line.append("\n").append(t.swept + " " + value + ": ").append(counts_line(counts));
  return line;
}

}  // namespace batch
