#include "batch/check.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "batch/check_platform.h"
#include "batch/field_escape.h"
#include "batch/progress.h"
#include "batch/task_state.h"
#include "io/platform.h"
#include "tables/frame.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"
#include "tools/numbers.h"
#include "tools/line_tracked_run.h"
#include "tools/process_pool.h"

namespace batch {
namespace {

// A check's answer for one control file.
std::string answer_for(const tables::Description& program, const fs::path& control, const fs::path& datadir) {
  std::optional<std::string> text = tools::read_file(control);
  if (!text) return check_answer(CheckFailure{0, "cannot read the control file"});
  return check_answer(check_one(program, *text, datadir));
}

}  // namespace

std::string check_answer(const std::optional<CheckFailure>& f) { return f ? std::to_string(f->line) + "\n" + f->report : ""; }

std::optional<CheckFailure> parse_check_answer(const std::optional<std::string>& answer) {
  if (!answer) return CheckFailure{0, "the check itself ended abnormally"};
  if (answer->empty()) return std::nullopt;
  std::size_t nl = answer->find('\n');
  CheckFailure f;
  f.line = tools::parse_whole<std::size_t>(std::string_view(*answer).substr(0, nl)).value_or(0);
  f.report = nl == std::string::npos ? "" : answer->substr(nl + 1);
  return f;
}

std::optional<CheckFailure> check_one(const tables::Description& program, const std::string& control_text, const fs::path& datadir) {
  CheckPlatform platform(program.control_file, control_text, datadir);
  try {
    tools::run_line_tracked(platform, program.control_file, [&](io::Runtime& rt, const tools::LineTrackingPlatform&) { tables::run_steps(rt, program); });
    return std::nullopt;
  } catch (const tools::RunFailure& f) {
    const long line = platform.line_of(program.control_file);
    return CheckFailure{static_cast<std::size_t>(std::max(1L, line)), fold_report(f.report)};
  }
}

std::size_t check_all(const tables::Description& program, const fs::path& datadir, const std::vector<std::string>& controls,
                      unsigned jobs) {
  std::vector<std::optional<CheckFailure>> results(controls.size());
  {
    Progress progress(io::platform(), stderr_is_terminal() && controls.size() >= kLargeCollection,
                      {"check", "pass", "would fail"}, controls.size());
    tools::run_pool(
        controls.size(), jobs, [&](std::size_t i) { return answer_for(program, controls[i], datadir); },
        [&](std::size_t i, const std::optional<std::string>& answer) {
          results[i] = parse_check_answer(answer);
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
  return failing;
}

}  // namespace batch
