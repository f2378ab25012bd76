#pragma once
// Starting other programs without a shell (so any file name passes as it is) and
// waiting for them.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace batch {

namespace fs = std::filesystem;

// The exit status of a process that ended: its exit code, or 128 + the signal number.
int exit_status(int wait_status);

// Runs exe in dir with standard input from /dev/null and standard output and error into
// the two files (created or emptied); returns its exit status (127 when exe cannot run).
int run_in_directory(const fs::path& dir, const fs::path& exe, const std::string& argv0,
                     const fs::path& out, const fs::path& err);

// Starts argv[0] (a path) with the given arguments; standard streams are inherited.
pid_t start(const std::vector<std::string>& argv);
// Waits for any child; its pid and exit status, or pid -1 when none is left.
std::pair<pid_t, int> wait_any();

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

}  // namespace batch
