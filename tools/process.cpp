#include "tools/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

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
__attribute__((no_sanitize("address", "undefined"))) void redirect(const char* path, int flags, int fd) {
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

// The guard: reads the groups to watch (a pid) and to forget (its negation) until the
// pipe ends, which happens when the process that started it ends, then kills the groups
// it still watches. It holds no other file open (a lock would outlive its owner).
[[noreturn]] void guard_loop(int pipe) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_IGN);
  if (::dup2(pipe, 0) < 0 || ::close_range(1, ~0U, 0) != 0) ::_exit(1);
  std::unordered_set<pid_t> watched;
  pid_t told[512];
  std::size_t have = 0;  // bytes in `told`; a stream may split a number
  for (;;) {
    const ssize_t k = ::recv(0, reinterpret_cast<char*>(told) + have, sizeof told - have, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    have += static_cast<std::size_t>(k);
    const std::size_t whole = have / sizeof(pid_t);
    for (std::size_t i = 0; i < whole; ++i)
      told[i] > 0 ? static_cast<void>(watched.insert(told[i])) : static_cast<void>(watched.erase(-told[i]));
    have -= whole * sizeof(pid_t);
    std::memmove(told, told + whole, have);
  }
  for (pid_t group : watched) ::kill(-group, SIGKILL);
  ::_exit(0);
}

constexpr std::size_t kSpawnStack = 256 * 1024;

// What a starting program's process needs; it shares this process's memory until it runs.
struct SpawnArgs {
  const char* dir;
  const char* exe;
  char* const* argv;
  const char* out;
  int err, tell;
  pid_t parent;
  const sigset_t* mask;
  const sigset_t* caught;  // the signals this process has handlers for
  int exec_errno = 0;      // set when execv failed
};

// In the starting program's process: tied to its parent, the leader of a group of its
// own that the guard knows of, its files in place; then the program.
__attribute__((no_sanitize("address", "undefined"))) int spawned_child(void* p) {
  SpawnArgs* a = static_cast<SpawnArgs*>(p);
  for (int sig = 1; sig < NSIG; ++sig)
    if (::sigismember(a->caught, sig) == 1) ::signal(sig, SIG_DFL);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != a->parent || ::setpgid(0, 0) != 0) ::_exit(127);
  const pid_t self = ::getpid();
  if (::send(a->tell, &self, sizeof self, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof self) || ::dup2(a->err, 2) < 0)
    ::_exit(127);
  redirect(a->out, O_WRONLY | O_CREAT | O_TRUNC, 1);
  redirect("/dev/null", O_RDONLY, 0);
  if (::chdir(a->dir) != 0) ::_exit(127);
  ::sigprocmask(SIG_SETMASK, a->mask, nullptr);
  ::execv(a->exe, a->argv);
  a->exec_errno = errno;
  ::_exit(127);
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

GroupGuard::GroupGuard() {
  // A socket rather than a pipe: a send to a guard that died fails instead of raising SIGPIPE.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fail(std::string("socketpair: ") + std::strerror(errno));
  // Not tied to this process by a death signal: it must outlive it to do its work, and
  // ends when the socket does.
  guard_ = ::fork();
  if (guard_ < 0) fail(std::string("fork: ") + std::strerror(errno));
  if (guard_ == 0) {
    ::close(fds[1]);
    guard_loop(fds[0]);
  }
  ::close(fds[0]);
  tell_ = fds[1];
  ::sigemptyset(&caught_);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction was {};
    if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN && was.sa_handler != SIG_DFL) ::sigaddset(&caught_, sig);
  }
  stack_ = ::mmap(nullptr, kSpawnStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack_ == MAP_FAILED) {
    stack_ = nullptr;
    fail(std::string("mmap: ") + std::strerror(errno));
  }
}

GroupGuard::~GroupGuard() {
  ::close(tell_);
  ::kill(guard_, SIGKILL);
  wait_raw(guard_);
  if (stack_) ::munmap(stack_, kSpawnStack);
}

Spawned GroupGuard::start(const ProgramRun& run, const sigset_t& mask) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
  char* const argv[] = {const_cast<char*>(run.argv0.c_str()), nullptr};
  SpawnArgs a{run.dir.c_str(), run.exe.c_str(), argv, run.out.c_str(), fds[1], tell_, ::getpid(), &mask, &caught_};
  // Every signal blocked while the process shares this one's memory: no handler of
  // this process may run in it.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::clone(spawned_child, static_cast<char*>(stack_) + kSpawnStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &a);
  const int clone_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    ::close(fds[0]), ::close(fds[1]);
    fail(std::string("clone: ") + std::strerror(clone_errno));
  }
  if (a.exec_errno != 0) {
    std::string message = "cannot run ";
    message.append(run.exe.string()).append(": ").append(std::strerror(a.exec_errno)).append("\n");
    io::platform().write(fds[1], message.data(), message.size());
  }
  ::close(fds[1]);
  return Spawned{pid, fds[0]};
}

int GroupGuard::finish(pid_t pid) {
  ::kill(-pid, SIGKILL);
  // Forgotten before it is reaped: until then no other group can take its number.
  const pid_t forget = -pid;
  [[maybe_unused]] const ssize_t told = ::send(tell_, &forget, sizeof forget, MSG_NOSIGNAL);
  return wait_raw(pid);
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
