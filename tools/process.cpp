#include "tools/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/platform.h"
#include "tools/failure.h"
#include "tools/file_bytes.h"

extern char** environ;

namespace tools {
namespace {

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// In a forked child: opens path onto fd, or ends the child.
void redirect(const char* path, int flags, int fd) {
  int opened = ::open(path, flags | O_CLOEXEC, 0666);
  if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(127);
  ::close(opened);
}

int wait_raw(pid_t pid) {
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0)
    if (errno != EINTR) fail(std::string("waitpid: ") + std::strerror(errno));
  return ws;
}

int wait_pid(pid_t pid) { return exit_status(wait_raw(pid)); }

// Forks a guard that kills process group `group` as soon as this process ends in any
// way (its death signal, SIGTERM, is caught; the group's leader's is SIGKILL).
pid_t guard_group(pid_t group) {
  sigset_t term, before;
  ::sigemptyset(&term);
  ::sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, &before);
  const pid_t parent = ::getpid();
  const pid_t guard = ::fork();
  if (guard == 0) {
    int sig = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent || ::sigwait(&term, &sig) == 0)
      ::kill(-group, SIGKILL);
    ::_exit(0);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (guard < 0) {
    ::kill(-group, SIGKILL);
    fail(std::string("fork: ") + std::strerror(errno));
  }
  return guard;
}

// Reads the program's standard error from `pipe` until the program has ended and
// nothing in its group holds the pipe any more: when the program ends, what it left
// running in its group is killed. Returns its wait status, reaped only after that kill
// (the unreaped program keeps its group's number from being reused).
int collect_until_end(pid_t pid, int pipe, std::string& err) {
  bool ended = false;
  char buf[4096];
  for (;;) {
    struct pollfd p = {pipe, POLLIN, 0};
    const int ready = ::poll(&p, 1, ended ? -1 : 100);
    if (ready > 0) {
      const ssize_t k = ::read(pipe, buf, sizeof buf);
      if (k > 0) {
        err.append(buf, static_cast<std::size_t>(k));
        continue;
      }
      if (k == 0 || errno != EINTR) break;
    }
    if (ready < 0 && errno != EINTR) break;
    siginfo_t info{};
    if (!ended && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      ended = true;
      ::kill(-pid, SIGKILL);
    }
  }
  // The pipe closed first (the program closed its standard error): wait for its end.
  siginfo_t info{};
  while (!ended && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGKILL);
  return wait_raw(pid);
}

}  // namespace

int exit_status(int ws) {
  if (WIFEXITED(ws)) return WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
  return 255;
}

int end_signal(int ws) { return WIFSIGNALED(ws) ? WTERMSIG(ws) : 0; }

pid_t fork_tied() {
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // The parent may have ended before the request took effect: then end at once.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  }
  return pid;
}

Ended run_in_directory(const fs::path& dir, const fs::path& exe, const std::string& argv0, const fs::path& out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = fork_tied();
  if (pid == 0) {
    // A process group of its own: whatever the program starts is killed with it.
    if (::setpgid(0, 0) != 0 || ::dup2(fds[1], 2) < 0) ::_exit(127);
    redirect(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect("/dev/null", O_RDONLY, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    char* const args[] = {const_cast<char*>(argv0.c_str()), nullptr};
    ::execv(exe.c_str(), args);
    std::string message = "cannot run ";
    message.append(exe.string()).append(": ").append(std::strerror(errno)).append("\n");
    io::platform().write(2, message.data(), message.size());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so that the group exists before the guard acts
  ::close(fds[1]);
  const pid_t guard = guard_group(pid);
  Ended ended;
  const int ws = collect_until_end(pid, fds[0], ended.err);
  ::close(fds[0]);
  ::kill(guard, SIGKILL);
  wait_raw(guard);
  ended.exit_status = exit_status(ws);
  ended.signal = end_signal(ws);
  return ended;
}

std::optional<Captured> capture(const std::vector<std::string>& argv, bool quiet) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  int e = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (e != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  Captured result;
  read_to_end(fds[0], result.out);
  ::close(fds[0]);
  result.status = wait_pid(pid);
  return result;
}

std::optional<fs::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    std::size_t colon = dirs.find(':');
    fs::path dir(std::string(dirs.substr(0, colon)));
    if (dir.empty()) dir = ".";
    fs::path candidate = dir / name;
    if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

fs::path self_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail("cannot find the running executable: " + ec.message());
  return self;
}

}  // namespace tools
