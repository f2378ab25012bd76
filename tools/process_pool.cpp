#include "tools/process_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "io/platform.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"
#include "tools/process.h"

namespace tools {
namespace {

struct Child {
  std::size_t job;
  int pipe;
};

// In the child: does the work, writes the answer, ends without the parent's exit code.
[[noreturn]] void child(const PoolWork& work, std::size_t job, int out) {
  std::string answer;
  try {
    answer = work(job);
  } catch (...) {
    ::_exit(1);
  }
  answer.resize(std::min(answer.size(), kMaxAnswer));
  ::_exit(io::platform().write(out, answer.data(), answer.size()) == 0 ? 0 : 1);
}

}  // namespace

// While it lives: SIGCHLD (with SIGINT and SIGTERM, when `stopping`) blocked except in
// the waits, and SIGCHLD caught (by a handler that does nothing) so that an ending child
// wakes them.
class SignalWait {
 public:
  explicit SignalWait(bool stopping = true) {
    ::sigemptyset(&blocked_);
    ::sigaddset(&blocked_, SIGCHLD);
    if (stopping)
      for (int sig : {SIGINT, SIGTERM}) ::sigaddset(&blocked_, sig);
    ::sigprocmask(SIG_BLOCK, &blocked_, &before_);
    struct sigaction a {};
    a.sa_handler = [](int) {};
    ::sigemptyset(&a.sa_mask);
    ::sigaction(SIGCHLD, &a, &chld_before_);
  }
  ~SignalWait() {
    ::sigaction(SIGCHLD, &chld_before_, nullptr);
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalWait(const SignalWait&) = delete;
  SignalWait& operator=(const SignalWait&) = delete;
  // Waits until one of the three signals has been handled.
  void wait_for_signal() const {
    const sigset_t open = opened();
    ::sigsuspend(&open);
  }
  // Waits until one of the signals has been handled or one of the files is ready.
  int poll(std::vector<struct pollfd>& files) const {
    const sigset_t open = opened();
    return ::ppoll(files.data(), files.size(), nullptr, &open);
  }
  // The signal mask of before the pool.
  const sigset_t& before() const { return before_; }
  // In a child: the signal state of before the pool, default handlers for the rest.
  void restore_in_child() const {
    ::sigaction(SIGCHLD, &chld_before_, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t blocked_, before_;
  struct sigaction chld_before_ {};

  sigset_t opened() const {
    sigset_t open = before_;
    for (int sig : {SIGCHLD, SIGINT, SIGTERM})
      if (::sigismember(&blocked_, sig)) ::sigdelset(&open, sig);
    return open;
  }
};

std::size_t run_pool(std::size_t count, unsigned width, const PoolWork& work, const PoolDone& done,
                     const PoolStop& stop) {
  assert(width >= 1);
  // What this process buffered must not be written twice, once by a child.
  std::fflush(nullptr);
  std::optional<SignalWait> signals;
  if (stop) signals.emplace();
  std::map<pid_t, Child> running;
  std::size_t next = 0;
  bool go_on = true, stopped = false;
  while ((go_on && next < count) || !running.empty()) {
    if (stop && !stopped && stop()) {
      stopped = true, go_on = false;
      for (const auto& [child_pid, c] : running) ::kill(child_pid, SIGKILL);
    }
    while (go_on && running.size() < width && next < count) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
      pid_t pid = fork_tied();
      if (pid == 0) {
        if (signals) signals->restore_in_child();
        ::close(fds[0]);
        child(work, next, fds[1]);
      }
      ::close(fds[1]);
      running[pid] = Child{next++, fds[0]};
    }
    int ws = 0;
    pid_t pid = ::waitpid(-1, &ws, signals ? WNOHANG : 0);
    if (pid == 0) {
      signals->wait_for_signal();
      continue;
    }
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) fail(std::string("waitpid: ") + std::strerror(errno));
    auto it = running.find(pid);
    if (it == running.end()) continue;
    std::string answer;
    const bool read = read_to_end(it->second.pipe, answer) == 0;
    ::close(it->second.pipe);
    const std::size_t job = it->second.job;
    running.erase(it);
    const bool ok = read && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    if (!done(job, ok ? std::optional<std::string>(std::move(answer)) : std::nullopt)) go_on = false;
  }
  return next;
}

namespace {

// A program that runs, and what it wrote to its standard error so far.
struct Program {
  std::size_t job;
  int err;           // -1 once it ended
  std::string text;
  bool ended = false;  // the leader ended (not yet reaped)
};

// Reads what is there from a program's standard error; false at its end.
bool read_some(Program& p) {
  char buf[65536];
  const ssize_t k = ::read(p.err, buf, sizeof buf);
  if (k > 0) p.text.append(buf, static_cast<std::size_t>(k));
  return k > 0 || (k < 0 && (errno == EINTR || errno == EAGAIN));
}

bool leader_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

std::size_t run_programs(std::size_t count, unsigned width, const ProgramBegin& begin, const ProgramEnd& end,
                         const PoolStop& stop) {
  assert(width >= 1);
  std::fflush(nullptr);
  const SignalWait signals(static_cast<bool>(stop));
  GroupGuard guard;
  std::map<pid_t, Program> running;
  std::vector<struct pollfd> files;
  std::size_t next = 0;
  bool go_on = true, stopped = false;
  while ((go_on && next < count) || !running.empty()) {
    if (stop && !stopped && stop()) {
      stopped = true, go_on = false;
      for (const auto& [pid, p] : running) ::kill(-pid, SIGKILL);
    }
    while (go_on && running.size() < width && next < count) {
      const std::size_t job = next++;
      ProgramStart s = begin(job);
      go_on = s.go_on;
      if (!s.run) continue;
      const Spawned started = guard.start(*s.run, signals.before());
      running.emplace(started.pid, Program{job, started.err, {}});
    }
    // The leaders that ended: what they left in their groups goes, which ends the pipes.
    for (auto& [pid, p] : running)
      if (!p.ended && leader_ended(pid)) p.ended = true, ::kill(-pid, SIGKILL);
    for (auto it = running.begin(); it != running.end();) {
      Program& p = it->second;
      if (!p.ended || p.err >= 0) {
        ++it;
        continue;
      }
      const int ws = guard.finish(it->first);
      Ended e{exit_status(ws), end_signal(ws), std::move(p.text)};
      const std::size_t job = p.job;
      it = running.erase(it);
      if (!stopped && !end(job, std::move(e))) go_on = false;
    }
    if (running.empty() || (go_on && running.size() < width && next < count)) continue;
    files.clear();
    for (const auto& [pid, p] : running) files.push_back({p.err, POLLIN, 0});
    const int ready = signals.poll(files);
    if (ready < 0 && errno != EINTR) fail(std::string("ppoll: ") + std::strerror(errno));
    if (ready <= 0) continue;
    std::size_t f = 0;
    for (auto& [pid, p] : running) {
      const short got = files[f++].revents;
      if (p.err < 0 || !(got & (POLLIN | POLLHUP | POLLERR))) continue;
      if (!read_some(p)) ::close(p.err), p.err = -1;
    }
  }
  return next;
}

Ended run_in_directory(const fs::path& dir, const fs::path& exe, const std::string& argv0, const fs::path& out) {
  Ended ended;
  run_programs(
      1, 1, [&](std::size_t) { return ProgramStart{ProgramRun{dir, exe, argv0, out}, true}; },
      [&](std::size_t, Ended e) {
        ended = std::move(e);
        return true;
      });
  return ended;
}

}  // namespace tools
