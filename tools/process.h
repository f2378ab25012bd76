#pragma once
// Starting other programs without a shell (so any file name passes as it is) and
// waiting for them.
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
// Runs exe in dir, tied to this process, with standard input from /dev/null, standard
// output into the file `out` (created or emptied) and standard error collected (exit
// status 127, and a line saying why, when exe cannot run). The program runs in a process
// group of its own, which is killed as a whole when the program ends and when this
// process ends in any way: nothing the program started outlives it.
Ended run_in_directory(const fs::path& dir, const fs::path& exe, const std::string& argv0, const fs::path& out);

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
