#include "tools/process_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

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

// While it lives: SIGCHLD, SIGINT and SIGTERM blocked except in wait_for_signal, and
// SIGCHLD caught (by a handler that does nothing) so that an ending child wakes it.
class SignalWait {
 public:
  SignalWait() {
    ::sigemptyset(&blocked_);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM}) ::sigaddset(&blocked_, sig);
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
    sigset_t open = before_;
    for (int sig : {SIGCHLD, SIGINT, SIGTERM}) ::sigdelset(&open, sig);
    ::sigsuspend(&open);
  }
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

}  // namespace tools
