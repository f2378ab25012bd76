#include "batch/local_run.h"

#include <pthread.h>
#include <signal.h>

#include <cassert>
#include <cctype>
#include <csignal>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/gather.h"
#include "batch/input_hashes.h"
#include "batch/manifest.h"
#include "batch/progress.h"
#include "batch/runner_lock.h"
#include "batch/slurm_submit.h"
#include "batch/task.h"
#include "batch/task_index.h"
#include "io/platform.h"
#include "tools/numbers.h"
#include "tools/process_pool.h"
#include "batch/run_dir.h"

namespace batch {
namespace {

// At most this many successful ends wait to be recorded at any time (those being
// recorded included): a kill -9 of the runner loses no more of the ends it heard of.
constexpr std::size_t kMaxUnrecorded = 63;

// A full OUTDIR in one shape, whichever file or report found it first (a program's
// report, the task's own files, the status record).
tools::Failure in_one_shape(tools::Failure f, const fs::path& outdir) {
  std::string what = f.what;
  for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (what.find("no space left on device") == std::string::npos) return f;
  return tools::Failure{outdir.string(), 0, "no space left on device; the tasks not recorded stay pending"};
}

// A thread that never takes SIGCHLD, SIGINT or SIGTERM, nor do the threads it starts:
// they wake the launching thread's wait for its programs, and one taken by another
// thread would be lost to it, which would wait on for ever.
std::thread thread_deaf_to_signals(std::function<void()> work) {
  sigset_t deaf, before;
  ::sigemptyset(&deaf);
  for (const int sig : {SIGCHLD, SIGINT, SIGTERM}) ::sigaddset(&deaf, sig);
  ::pthread_sigmask(SIG_BLOCK, &deaf, &before);
  std::thread t(std::move(work));
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return t;
}

// Records successful ends on a thread of its own, so that launching goes on while
// results are flushed: whenever it is free, it takes every end that waits and records
// them together. The first failure stops it; the ends not recorded stay pending.
class Committer {
 public:
  // Its thread records through the platform of the thread that made it.
  explicit Committer(const fs::path& outdir) : outdir_(outdir), thread_(thread_deaf_to_signals(io::run_on(io::platform(), [this] { work(); }))) {}
  ~Committer() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  // Hands an end over; waits while kMaxUnrecorded are not recorded yet.
  void add(PendingEnd end) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return waiting_.size() + recording_ < kMaxUnrecorded || failure_; });
    if (failure_) return;
    waiting_.push_back(std::move(end));
    changed_.notify_all();
  }
  // Waits until every end handed over is recorded; the first failure, if any.
  std::optional<tools::Failure> drain() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return (waiting_.empty() && recording_ == 0) || failure_; });
    return failure_;
  }
  std::optional<tools::Failure> failure() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return failure_;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      changed_.wait(hold, [&] { return !waiting_.empty() || closing_; });
      if (waiting_.empty() || failure_) return;
      std::vector<PendingEnd> batch = std::move(waiting_);
      waiting_.clear();
      recording_ = batch.size();
      hold.unlock();
      std::optional<tools::Failure> failed;
      try {
        commit_ends(outdir_, batch);
      } catch (const tools::Failure& f) {
        failed = f;
      }
      batch.clear();  // the tasks' locks go
      hold.lock();
      recording_ = 0;
      if (failed && !failure_) failure_ = failed;
      changed_.notify_all();
      if (failure_) return;
    }
  }

  const fs::path outdir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PendingEnd> waiting_;
  std::size_t recording_ = 0;
  bool closing_ = false;
  std::optional<tools::Failure> failure_;
  std::thread thread_;  // last: it starts once the rest is there
};

// The signal that asked the runner to stop, or 0.
volatile std::sig_atomic_t stop_signal = 0;

// While it lives, SIGINT and SIGTERM ask the runner to stop instead of ending it.
class StopOnSignals {
 public:
  StopOnSignals() {
    stop_signal = 0;
    struct sigaction a {};
    a.sa_handler = [](int sig) { stop_signal = sig; };
    ::sigemptyset(&a.sa_mask);
    ::sigaction(SIGINT, &a, &int_before_);
    ::sigaction(SIGTERM, &a, &term_before_);
  }
  ~StopOnSignals() {
    ::sigaction(SIGINT, &int_before_, nullptr);
    ::sigaction(SIGTERM, &term_before_, nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  struct sigaction int_before_ {}, term_before_ {};
};

}  // namespace

RunOutcome run_local(const fs::path& outdir, unsigned jobs, bool force) {
  assert(jobs >= 1);
  const Manifest m = load_manifest(outdir);
  const ByteLock runner = take_runner_lock(outdir, "run");
  if (!force) refuse_while_queued(outdir);
  if (!has_task_index(outdir, m)) write_task_index(outdir, m);
  const std::vector<std::size_t> tasks = unfinished_tasks(outdir, m);
  hash_shared_inputs(m, tasks);
  RunOutcome out;
  const StopOnSignals stop_on_signals;
  std::map<std::size_t, BegunTask> begun;  // by job, while their programs run
  {
    Progress progress(io::platform(), stderr_is_terminal(), {"run", "done", "failed"}, m.controls.size(),
                      m.controls.size() - tasks.size());
    Committer committer(outdir);
    auto failed = [&](const tools::Failure& f) {
      if (!out.failure) out.failure = in_one_shape(f, outdir);
    };
    tools::run_programs(
        tasks.size(), jobs,
        [&](std::size_t i) -> tools::ProgramStart {
          if (std::optional<tools::Failure> f = committer.failure()) failed(*f);
          if (out.failure) return {std::nullopt, false};
          try {
            TaskRun run = TaskRun::ran;
            std::optional<BegunTask> t = begin_task(m, m.controls[tasks[i] - 1], outdir, tasks[i], run);
            if (run == TaskRun::busy) ++out.busy;
            if (run == TaskRun::already_done) progress.ok();
            if (!t) return {std::nullopt, true};
            tools::ProgramRun program{t->dir, m.executable, m.program, t->dir / kStdoutFile};
            begun.emplace(i, std::move(*t));
            return {std::move(program), true};
          } catch (const tools::Failure& f) {
            failed(f);
            return {std::nullopt, false};
          }
        },
        [&](std::size_t i, tools::Ended e) {
          auto it = begun.find(i);
          try {
            TaskOutcome t = end_task(m, m.controls[tasks[i] - 1], it->second, e, Flush::by_caller);
            t.to_commit ? progress.ok() : progress.bad();
            if (t.to_commit) committer.add(std::move(*t.to_commit));
          } catch (const tools::Failure& f) {
            failed(f);
          }
          begun.erase(it);
          return !out.failure;
        },
        [&] {
          progress.tick();
          return stop_signal != 0;
        });
    if (std::optional<tools::Failure> f = committer.drain()) failed(*f);
  }
  // Tasks whose programs a stop killed: their start stays recorded, they run next time.
  begun.clear();
  out.stopped_by = stop_signal;
  if (!out.failure && !out.stopped_by) {
    try {
      out.tally = gather(outdir, m, &out.notes);
      return out;
    } catch (const tools::Failure& f) {
      out.failure = in_one_shape(f, outdir);
    }
  }
  out.tally = tally(outdir, m);
  return out;
}

}  // namespace batch
