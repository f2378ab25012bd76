#include "batch/check.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "batch/check_platform.h"
#include "batch/failure.h"
#include "batch/files.h"
#include "batch/outcome.h"

namespace batch {
namespace {

// A child's answer: "LINE\n" and the folded report, or nothing for a good run. Kept
// far below a pipe's capacity, so the child never waits for the parent to read.
constexpr std::size_t kMaxAnswer = 16384;

struct Child {
  std::size_t index;
  int pipe;
};

// In the child: checks, writes the answer, ends without running the parent's exit code.
[[noreturn]] void child(const ProgramKind& kind, const fs::path& control, const fs::path& datadir, int out) {
  std::string answer;
  if (std::optional<std::string> text = read_file(control)) {
    if (std::optional<CheckFailure> f = check_one(kind, *text, datadir))
      answer = std::to_string(f->line) + "\n" + f->report;
  } else {
    answer = "0\ncannot read the control file";
  }
  answer.resize(std::min(answer.size(), kMaxAnswer));
  const char* p = answer.data();
  std::size_t left = answer.size();
  while (left > 0) {
    ssize_t k = ::write(out, p, left);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) ::_exit(1);
    p += k;
    left -= static_cast<std::size_t>(k);
  }
  ::_exit(0);
}

std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    text.append(buf, static_cast<std::size_t>(k));
  }
  return text;
}

// The answer of a finished child as a failure, or nullopt for a good run.
std::optional<CheckFailure> parse_answer(const std::string& answer) {
  if (answer.empty()) return std::nullopt;
  std::size_t nl = answer.find('\n');
  CheckFailure f;
  f.line = std::strtoul(answer.substr(0, nl).c_str(), nullptr, 10);
  f.report = nl == std::string::npos ? "" : answer.substr(nl + 1);
  return f;
}

}  // namespace

std::optional<CheckFailure> check_one(const ProgramKind& kind, const std::string& control_text, const fs::path& datadir) {
  CheckPlatform platform(kind.control_file, control_text, datadir);
  io::Platform* previous = io::set_platform(&platform);
  const int status = tables::run_frame(kind.make());
  io::set_platform(previous);
  if (status == 0) return std::nullopt;
  return CheckFailure{platform.failure_line() ? platform.failure_line() : 1, fold_report(platform.err())};
}

std::size_t check_all(const ProgramKind& kind, const fs::path& datadir, const std::vector<std::string>& controls,
                      unsigned jobs) {
  assert(jobs >= 1);
  std::fflush(stdout);
  std::vector<std::optional<CheckFailure>> results(controls.size());
  std::map<pid_t, Child> running;
  std::size_t next = 0;
  while (next < controls.size() || !running.empty()) {
    while (running.size() < jobs && next < controls.size()) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));
      pid_t pid = ::fork();
      if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
      if (pid == 0) {
        ::close(fds[0]);
        child(kind, controls[next], datadir, fds[1]);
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
    const std::string answer = read_all(it->second.pipe);
    ::close(it->second.pipe);
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0)
      results[it->second.index] = CheckFailure{0, "the check itself ended abnormally"};
    else
      results[it->second.index] = parse_answer(answer);
    running.erase(it);
  }
  std::size_t failing = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!results[i]) continue;
    ++failing;
    std::printf("%s:%zu: %s\n", escape_field(controls[i]).c_str(), results[i]->line, results[i]->report.c_str());
  }
  return failing;
}

}  // namespace batch
