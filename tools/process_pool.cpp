#include "tools/process_pool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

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

std::size_t run_pool(std::size_t count, unsigned width, const PoolWork& work, const PoolDone& done) {
  assert(width >= 1);
  // What this process buffered must not be written twice, once by a child.
  std::fflush(nullptr);
  std::map<pid_t, Child> running;
  std::size_t next = 0;
  bool go_on = true;
  while ((go_on && next < count) || !running.empty()) {
    while (go_on && running.size() < width && next < count) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
      pid_t pid = fork_tied();
      if (pid == 0) {
        ::close(fds[0]);
        child(work, next, fds[1]);
      }
      ::close(fds[1]);
      running[pid] = Child{next++, fds[0]};
    }
    int ws = 0;
    pid_t pid = ::waitpid(-1, &ws, 0);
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
