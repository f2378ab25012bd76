#include "batch/task.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <system_error>

#include "batch/control_names.h"
#include "batch/disk_writes.h"
#include "batch/input_hashes.h"
#include "batch/kernel_lock.h"
#include "batch/task_state.h"
#include "batch/run_dir.h"
#include "batch/runner_lock.h"
#include "io/error_report.h"
#include "io/run_error.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"
#include "tools/process.h"

namespace batch {
namespace {

// A run this short may leave its success to the caller's flush: losing it to a crash
// costs little, while a flush of its own would cost about as much as the run.
constexpr std::chrono::milliseconds kShortRun{500};

// Whether the program's report says it could not write for want of space: then OUTDIR is
// full, and the run says nothing about the task.
bool out_of_space(const std::string& report) {
  return report.find(io::error_code('F', io::err::disk_full) + ":") != std::string::npos;
}

// Now in UTC, as 2026-01-31T23:59:59Z.
std::string utc_now() {
  char text[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (::gmtime_r(&now, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string host_name() {
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  return host;
}

// The end of a run that the program finished; on status 0 its result sealed, with what
// the run read and where and when it ran.
StatusRecord end_of(const fs::path& dir, const Manifest& m, const Control& control, const tools::Ended& e,
                    const std::string& start) {
  StatusRecord r{StatusRecord::State::ended, e.exit_status, e.signal, std::nullopt, {}, std::nullopt};
  if (e.exit_status == 0) {
    const std::string text = tools::read_file(dir / m.kind().control_file).value_or("");
    const std::string name = result_name(text, m.kind().extension);
    std::optional<std::string> bytes = tools::read_file(dir / name);
    if (!bytes) tools::fail((dir / name).string(), "the program ended with status 0 but left no result file");
    r.seal = ResultSeal{name, bytes->size(), content_hash(*bytes)};
    r.inputs = run_inputs(m, control, dir, text);
    r.place = RunPlace{host_name(), start, utc_now()};
  }
  return r;
}

}  // namespace

TaskOutcome run_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k, Flush flush) {
  std::optional<ByteLock> lock = ByteLock::try_take(lock_file(outdir), k);
  if (!lock) return {TaskRun::busy, std::nullopt};
  const fs::path dir = run_dir(outdir, k);
  if (judge(dir, m).state == TaskState::done) return {TaskRun::already_done, std::nullopt};
  try {
    prepare_run_dir(m, control, outdir, k);
    record_start(dir);
    const std::string started = utc_now();
    const auto start = std::chrono::steady_clock::now();
    const tools::Ended e = tools::run_in_directory(dir, m.executable, m.program, dir / kStdoutFile);
    const bool short_run = std::chrono::steady_clock::now() - start < kShortRun;
    if (e.exit_status != 0 && out_of_space(e.err)) tools::fail(dir.string(), fold_report(e.err));
    write_new_file(dir / kStderrFile, e.err);
    StatusRecord r = end_of(dir, m, control, e, started);
    // Only the success of a short run waits for the caller's flush: a failure's record
    // is never trusted for more, and a long run's result is worth a flush of its own.
    if (flush == Flush::by_caller && r.seal && short_run) return {TaskRun::ran, std::move(r)};
    record_end(dir, r);
    return {TaskRun::ran, std::nullopt};
  } catch (const tools::Failure&) {
    // Nothing is known of the task: it has not run.
    std::error_code ec;
    fs::remove(dir / kStatusFile, ec);
    throw;
  }
}

void commit_ends(const fs::path& outdir, const std::vector<std::pair<std::size_t, StatusRecord>>& ends) {
  if (ends.empty()) return;
  try {
    sync_file_system(outdir);
    for (const auto& [k, record] : ends)
      if (std::optional<ByteLock> lock = ByteLock::try_take(lock_file(outdir), k)) write_status(run_dir(outdir, k), record);
  } catch (const tools::Failure&) {
    // Ends that could not be recorded leave their tasks as not run, as run_task does.
    for (const auto& [k, record] : ends) {
      std::optional<StatusRecord> now = recorded_status(run_dir(outdir, k));
      std::error_code ec;
      if (now && now->state == StatusRecord::State::started) fs::remove(run_dir(outdir, k) / kStatusFile, ec);
    }
    throw;
  }
}

}  // namespace batch
