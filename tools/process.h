#pragma once
// Starting other programs without a shell (so any file name passes as it is) and
// waiting for them.
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tools {

namespace fs = std::filesystem;

// The exit status of a process that ended: its exit code, or 128 + the signal number.
int exit_status(int wait_status);
// The signal that ended a process, or 0 when it exited.
int end_signal(int wait_status);

// Forks a child that the kernel kills (SIGKILL) when this process ends in any way, so
// that nothing this process started outlives it; returns as fork does.
pid_t fork_tied();

// How a program ended, with what it wrote to standard error.
struct Ended {
  int exit_status = 0;  // exit code, or 128 + the signal
  int signal = 0;       // the signal that ended it, or 0
  std::string err;
};
// A program to run in a directory: exe started as argv0, standard input from /dev/null,
// standard output into the file `out` (created or emptied), standard error collected.
struct ProgramRun {
  fs::path dir, exe;
  std::string argv0;
  fs::path out;
};

// A program started by a GroupGuard: its process (the leader of its group) and the read
// end of the pipe its standard error goes into.
struct Spawned {
  pid_t pid = -1;
  int err = -1;
};

// One guard process for any number of programs: it kills, as soon as this process ends
// in any way (kill -9 included), the process group of every program started through it
// and not yet finished. Programs start without a copy of this process's memory (the
// parent waits until the program runs, as with vfork), each the leader of a group of its
// own, and each is told of to the guard before it runs: no moment is left where a
// program is unguarded. Programs must be started and finished by the thread that made it.
class GroupGuard {
 public:
  GroupGuard();
  ~GroupGuard();
  GroupGuard(const GroupGuard&) = delete;
  GroupGuard& operator=(const GroupGuard&) = delete;

  // Starts the program with the signal mask `mask` and default handlers for the
  // signals this process caught when the guard was made (exit status 127, and a line on its standard error
  // saying why, when exe cannot run).
  Spawned start(const ProgramRun& run, const sigset_t& mask);
  // After the program ended (a wait with WNOWAIT saw it): kills what it left in its
  // group, tells the guard to forget the group, reaps the program; its wait status.
  int finish(pid_t pid);

 private:
  pid_t guard_ = -1;
  int tell_ = -1;  // this end of the guard's socket
  void* stack_ = nullptr;
  sigset_t caught_;
};

// Runs a command found on PATH and collects its standard output; its standard error is
// inherited, or discarded when `quiet`. nullopt when it cannot be started.
struct Captured {
  int status = 0;
  std::string out;
};
std::optional<Captured> capture(const std::vector<std::string>& argv, bool quiet = false);

// The full path of a program on PATH, or nullopt.
std::optional<fs::path> find_on_path(const std::string& name);

// The path of the running executable.
fs::path self_executable();

}  // namespace tools
