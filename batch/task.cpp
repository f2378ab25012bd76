#include "batch/task.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

#include "batch/control_names.h"
#include "batch/disk_writes.h"
#include "io/platform.h"
#include "batch/input_hashes.h"
#include "batch/kernel_lock.h"
#include "batch/task_state.h"
#include "batch/run_dir.h"
#include "batch/runner_lock.h"
#include "io/error_report.h"
#include "io/run_error.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"
#include "tools/process_pool.h"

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
StatusRecord end_of(const Manifest& m, const Control& control, const BegunTask& t, const tools::Ended& e) {
  StatusRecord r{StatusRecord::State::ended, e.exit_status, e.signal, std::nullopt, {}, std::nullopt};
  if (e.exit_status == 0) {
    const std::string name = result_name(t.control_text, m.kind().extension);
    std::optional<std::string> bytes = tools::read_file(t.dir / name);
    if (!bytes) tools::fail((t.dir / name).string(), "the program ended with status 0 but left no result file");
    r.seal = ResultSeal{name, bytes->size(), content_hash(*bytes)};
    r.inputs = run_inputs(m, control, t.dir, t.control_text);
    r.place = RunPlace{host_name(), t.started, utc_now()};
  }
  return r;
}

// Nothing is known of the task: it has not run.
void forget_start(const fs::path& dir) {
  std::error_code ec;
  fs::remove(dir / kStatusFile, ec);
}

// Flushes the result files of these ends to the disk, a few at a time: the file system
// serves flushes that wait together with one commit of its journal.
void flush_results(const fs::path& outdir, const std::vector<PendingEnd>& ends) {
  constexpr std::size_t kAtOnce = 4;
  const std::size_t width = std::min(kAtOnce, ends.size());
  std::vector<std::optional<tools::Failure>> failed(width);
  auto flush_share = [&](std::size_t f) {
    try {
      for (std::size_t i = f; i < ends.size(); i += width) sync_to_disk(run_dir(outdir, ends[i].k) / ends[i].record.seal->name);
    } catch (const tools::Failure& e) {
      failed[f] = e;
    }
  };
  // The flushers work on this thread's platform, handed to them.
  std::vector<std::thread> flushers;
  for (std::size_t f = 1; f < width; ++f) flushers.emplace_back(io::run_on(io::platform(), flush_share), f);
  if (width > 0) flush_share(0);
  for (std::thread& t : flushers) t.join();
  for (const std::optional<tools::Failure>& e : failed)
    if (e) throw *e;
}

}  // namespace

std::optional<BegunTask> begin_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k,
                                    TaskRun& run) {
  std::optional<ByteLock> lock = ByteLock::try_take(lock_file(outdir), k);
  run = TaskRun::busy;
  if (!lock) return std::nullopt;
  const fs::path dir = run_dir(outdir, k);
  const Verdict v = judge(dir, m);
  run = TaskRun::already_done;
  if (v.state == TaskState::done) return std::nullopt;
  run = TaskRun::ran;
  try {
    std::string text = ready_run_dir(m, control, outdir, k, !v.record);
    record_start(dir);
    return BegunTask{k, std::move(*lock), dir, std::move(text), utc_now(), std::chrono::steady_clock::now()};
  } catch (const tools::Failure&) {
    forget_start(dir);
    throw;
  }
}

TaskOutcome end_task(const Manifest& m, const Control& control, BegunTask& t, const tools::Ended& e, Flush flush) {
  try {
    const bool short_run = std::chrono::steady_clock::now() - t.start < kShortRun;
    if (e.exit_status != 0 && out_of_space(e.err)) tools::fail(t.dir.string(), fold_report(e.err));
    write_new_file(t.dir / kStderrFile, e.err);
    StatusRecord r = end_of(m, control, t, e);
    // Only the success of a short run waits for the caller's flush: a failure's record
    // is never trusted for more, and a long run's result is worth a flush of its own.
    if (flush == Flush::by_caller && r.seal && short_run) return {TaskRun::ran, PendingEnd{t.k, std::move(r), std::move(t.lock)}};
    record_end(t.dir, r);
    return {TaskRun::ran, std::nullopt};
  } catch (const tools::Failure&) {
    forget_start(t.dir);
    throw;
  }
}

TaskOutcome run_task(const Manifest& m, const Control& control, const fs::path& outdir, std::size_t k, Flush flush) {
  TaskRun run = TaskRun::ran;
  std::optional<BegunTask> t = begin_task(m, control, outdir, k, run);
  if (!t) return {run, std::nullopt};
  tools::Ended e;
  try {
    e = tools::run_in_directory(t->dir, m.executable, m.program, t->dir / kStdoutFile);
  } catch (const tools::Failure&) {
    forget_start(t->dir);
    throw;
  }
  return end_task(m, control, *t, e, flush);
}

void commit_ends(const fs::path& outdir, std::vector<PendingEnd>& ends) {
  if (ends.empty()) return;
  try {
    flush_results(outdir, ends);
    for (const PendingEnd& end : ends) write_status(run_dir(outdir, end.k), end.record);
  } catch (const tools::Failure&) {
    // Ends that could not be recorded leave their tasks as not run, as run_task does.
    for (const PendingEnd& end : ends) {
      std::optional<StatusRecord> now = recorded_status(run_dir(outdir, end.k));
      if (now && now->state == StatusRecord::State::started) forget_start(run_dir(outdir, end.k));
    }
    throw;
  }
}

}  // namespace batch
