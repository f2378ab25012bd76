#include "tools/process.h"

#include <fcntl.h>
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
    if (::dup2(fds[1], 2) < 0) ::_exit(127);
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
  ::close(fds[1]);
  Ended ended;
  read_to_end(fds[0], ended.err);
  ::close(fds[0]);
  const int ws = wait_raw(pid);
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
