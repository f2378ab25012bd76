#include "batch/local_run.h"

#include <signal.h>

#include <cassert>
#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "batch/gather.h"
#include "batch/input_hashes.h"
#include "batch/manifest.h"
#include "batch/runner_lock.h"
#include "batch/slurm_submit.h"
#include "batch/task_answer.h"
#include "batch/task.h"
#include "batch/task_index.h"
#include "tools/process_pool.h"

namespace batch {
namespace {

// Successful ends wait to be recorded until this many have gathered, so that one flush
// of the file system serves them all: a flush costs about a tiny task's run.
constexpr std::size_t kCommitBatch = 64;

// A child's answer (task_answer.h). An end too long for an answer the child records
// itself, as the runner would.
std::string answer_of(const Manifest& m, const fs::path& outdir, std::size_t k) {
  try {
    const TaskOutcome t = run_task(m, m.controls[k - 1], outdir, k, Flush::by_caller);
    if (t.to_commit) {
      if (std::optional<std::string> answer = end_answer(*t.to_commit)) return *answer;
      commit_ends(outdir, {{k, *t.to_commit}});
      return std::string(kRanAnswer);
    }
    return std::string(t.run == TaskRun::busy ? kBusyAnswer : kRanAnswer);
  } catch (const tools::Failure& f) {
    return failure_answer(f);
  }
}

// A full OUTDIR in one shape, whichever file or report found it first (a program's
// report, the task's own files, the status record).
tools::Failure in_one_shape(tools::Failure f, const fs::path& outdir) {
  std::string what = f.what;
  for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (what.find("no space left on device") == std::string::npos) return f;
  return tools::Failure{outdir.string(), 0, "no space left on device; the tasks not recorded stay pending"};
}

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
  std::vector<std::pair<std::size_t, StatusRecord>> ends;
  // Records the ends gathered so far; a failure stops the runner.
  auto commit = [&] {
    try {
      commit_ends(outdir, ends);
    } catch (const tools::Failure& f) {
      if (!out.failure) out.failure = in_one_shape(f, outdir);
    }
    ends.clear();
  };
  tools::run_pool(
      tasks.size(), jobs, [&](std::size_t i) { return answer_of(m, outdir, tasks[i]); },
      [&](std::size_t i, const std::optional<std::string>& answer) {
        if (answer == kBusyAnswer) ++out.busy;
        if (answer && !answer->empty() && (*answer)[0] == '=') {
          if (std::optional<StatusRecord> r = answered_end(*answer)) ends.emplace_back(tasks[i], *r);
          if (ends.size() >= kCommitBatch) commit();
        } else if (std::optional<tools::Failure> f = answer ? answered_failure(*answer) : std::nullopt; f && !out.failure) {
          out.failure = in_one_shape(*f, outdir);
        }
        return !out.failure;
      },
      [] { return stop_signal != 0; });
  commit();
  out.stopped_by = stop_signal;
  if (!out.failure && !out.stopped_by) {
    try {
      out.tally = gather(outdir, m);
      return out;
    } catch (const tools::Failure& f) {
      out.failure = in_one_shape(f, outdir);
    }
  }
  out.tally = tally(outdir, m);
  return out;
}

}  // namespace batch
