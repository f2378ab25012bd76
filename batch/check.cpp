/*
 * Runs many control files through one program in a process pool and reports those that would fail.
 * Each pool job checks one file and returns its finding as an encoded string. The receiving
 * callback decodes that string and files it under the control file's index, as a failure or as
 * counts of lower bounds. Nothing is printed about single files until the pool is done, so the
 * report follows the order given and not the order of finishing.
 */
#include "batch/check.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "batch/check_platform.h"
#include "batch/field_escape.h"
#include "batch/progress.h"
#include "batch/task_state.h"
#include "io/platform.h"
#include "tables/frame.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"
#include "tools/line_tracked_run.h"
#include "tools/process_pool.h"

namespace batch {
namespace {

// The tool's name, which begins the lines it writes on standard error.
constexpr const char* kTool = "gst-batch";

// A check's answer, encoded: the failure, or the kinds of a good run.
std::string answer_for(const tables::Description& program, const fs::path& control, const fs::path& datadir) {
  std::optional<std::string> text = tools::read_file(control);
  if (!text) return encode_answer(CheckFailure{0, "cannot read the control file"});
  CheckKinds kinds;
  std::optional<CheckFailure> f = check_one(program, *text, datadir, &kinds);
  return f ? encode_answer(*f) : encode_answer(kinds);
}

}  // namespace

CheckAnswer heard_answer(const std::optional<std::string>& answer) {
  if (!answer) return CheckFailure{0, "the check itself ended abnormally"};
  CheckAnswer a;
  const AnswerStatus status = decode_answer(*answer, a);
  if (status == AnswerStatus::ok) return a;
  std::string why = "the check's answer is unreadable: ";  // built by append, which GCC 12 at -O3 does not flag
  return CheckFailure{0, why.append(answer_status_text(status))};
}

std::optional<CheckFailure> check_one(const tables::Description& program, const std::string& control_text, const fs::path& datadir,
                                      CheckKinds* kinds) {
  CheckPlatform platform(program.control_file, control_text, datadir);
  const tables::BlockWatch count = [kinds](const tables::WatchedBlock& w) {
    if (!w.written) return;
    ++kinds->lines;
    for (std::size_t i = 0; i < w.kinds.size(); ++i) kinds->lower_bounds[i] += w.kinds[i] == tables::ValueKind::lower_bound;
  };
  try {
    tools::run_line_tracked(platform, program.control_file, [&](io::Runtime& rt, const tools::LineTrackingPlatform&) {
      // The watch dereferences kinds, so it is passed on only when the caller gave one.
      tables::run_steps(rt, program, kinds ? &count : nullptr);
    });
    return std::nullopt;
  } catch (const tools::RunFailure& f) {
    // The platform is declared before the try block so that its line position can still be read
    // here.
    const long line = platform.line_of(program.control_file);
    // The floor of 1 keeps a line of 0 or less from being mistaken for a failure outside the run,
    // or from wrapping when made unsigned.
    return CheckFailure{static_cast<std::size_t>(std::max(1L, line)), fold_report(f.report)};
  }
}

std::size_t check_all(const tables::Description& program, const fs::path& datadir, const std::vector<std::string>& controls,
                      unsigned jobs) {
  std::vector<std::optional<CheckFailure>> results(controls.size());
  std::vector<std::optional<CheckKinds>> kinds(controls.size());
  {
    // The inner scope destroys the progress display before the failure lines are printed.
    Progress progress(io::platform(), stderr_is_terminal() && controls.size() >= kLargeCollection,
                      {"check", "pass", "would fail"}, controls.size());
    tools::run_pool(
        controls.size(), jobs, [&](std::size_t i) { return answer_for(program, controls[i], datadir); },
        [&](std::size_t i, const std::optional<std::string>& answer) {
          const CheckAnswer a = heard_answer(answer);
          if (const CheckFailure* f = std::get_if<CheckFailure>(&a)) results[i] = *f;
          else kinds[i] = std::get<CheckKinds>(a);
          // A slot in results is filled just for a failure, so testing it here tells the two
          // outcomes apart.
          results[i] ? progress.bad() : progress.ok();
          return true;
        },
        [&] {
          progress.tick();
          return false;
        });
  }
  std::size_t failing = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!results[i]) continue;
    ++failing;
    std::printf("%s:%zu: %s\n", escape_field(controls[i]).c_str(), results[i]->line, results[i]->report.c_str());
  }
  report_lower_bounds(program, controls, kinds);
  return failing;
}

void report_lower_bounds(const tables::Description& program, const std::vector<std::string>& controls,
                         const std::vector<std::optional<CheckKinds>>& kinds) {
  assert(kinds.size() == controls.size());
  std::vector<std::size_t> searched;  // the columns a search fills: those that can hold the marker
  for (std::size_t c = 0; c < program.columns.size(); ++c)
    if (program.columns[c].marked) searched.push_back(c);
  if (searched.empty()) return;
  // Puts the failure lines on standard output ahead of these on standard error, where both go to
  // one file.
  std::fflush(stdout);
  std::size_t all_values = 0, all_bounds = 0, files = 0, good = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!kinds[i]) continue;
    ++good;
    const CheckKinds& k = *kinds[i];
    std::size_t bounds = 0;
    std::string each;
    for (const std::size_t c : searched) {
      bounds += k.lower_bounds[c];
      each.append(each.empty() ? "" : ", ").append(program.columns[c].name).append(" ").append(std::to_string(k.lower_bounds[c]));
    }
    // Ten lines with two searched columns make 20 values; lower bounds of 3 and 1 are then
    // reported as 4 of 20.
    const std::size_t values = k.lines * searched.size();
    all_values += values;
    all_bounds += bounds;
    // The totals are added before this skip, so files without lower bounds still count in the
    // closing line.
    if (bounds == 0) continue;
    ++files;
    const std::string control = escape_field(controls[i]);
    std::fprintf(stderr, "%s: %s: %zu of %zu values are lower bounds (%s): no row reaches TMAX/PER, the value is the last row's position\n",
                 kTool, control.c_str(), bounds, values, each.c_str());
    // A file without lines has no lower bounds either and was skipped above, so 0 == 0 does not
    // raise this warning.
    if (k.lower_bounds[searched[0]] == k.lines)
      std::fprintf(stderr, "%s: %s: warning: TMAX/PER lies below the last count of every block: every %s is a lower bound, "
                   "the largest class observed, not a return level\n", kTool, control.c_str(), program.columns[searched[0]].name);
  }
  if (good > 0)
    std::fprintf(stderr, "%s: lower bounds: %zu of %zu values, in %zu of %zu good control files\n", kTool, all_bounds, all_values,
                 files, good);
}

}  // namespace batch
