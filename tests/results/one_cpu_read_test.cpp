// A large result file read under an affinity mask of one CPU, as `taskset -c 0` leaves
// a process: read by the calling thread alone. A child that may not start a thread (a
// seccomp filter fails clone) reads the file: the read succeeds only if no thread is
// started.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <system_error>

#include "io/platform.h"
#include "results/result_columns.h"
#include "support/cpu_mask.h"
#include "support/program_run.h"
#include "tools/usable_cpus.h"

namespace {

// From here on this process cannot start a thread (nor a process): clone fails.
bool forbid_threads() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_clone3
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),  // the C library falls back to clone
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

enum Outcome { kRead = 0, kThreadRefused = 3, kNoFilter = 4, kOtherFailure = 5, kNoMask = 6 };

// Reads the file in a child held to `cpus` CPUs that cannot start threads: how it went.
int read_in_child(const std::string& path, int cpus, const results::Cut& cut) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const testing_support::FewerCpus held(cpus);
    if (!held.held()) ::_exit(kNoMask);
    if (!forbid_threads()) ::_exit(kNoFilter);
    int outcome = kRead;
    try {
      const results::ResultColumns c = results::read_result_columns(path, cut);
      if (c.value[0].size() != 250000) outcome = kOtherFailure;
    } catch (const std::system_error&) {
      outcome = kThreadRefused;
    } catch (...) {
      outcome = kOtherFailure;
    }
    ::_exit(outcome);  // no exit handlers: a leak check would start a thread
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReadingThreads, OneCpuOneThread) {
  const testing_support::TempDir dir;
  std::string text;
  for (int k = 0; k < 250000; ++k) text += "    47.2500    8.5000         18.\r\n";  // lines for 2 pieces
  dir.write("big.PER", text);
  const std::string path = (dir.path() / "big.PER").string();
  // The filter bites: told to cut the file in two, the child cannot.
  const int cut_in_two = read_in_child(path, 1, {100000, 2});
  if (cut_in_two == kNoFilter) GTEST_SKIP() << "seccomp filters are not allowed here";
  ASSERT_EQ(cut_in_two, kThreadRefused);
  // As read_result reads: the CPUs decide, and one CPU starts no thread.
  EXPECT_EQ(read_in_child(path, 1, {}), kRead);
  // Two CPUs (where the machine has them and no cgroup quota grants fewer): two threads.
  if (tools::cgroup_cpus(io::posix_platform()).value_or(2) < 2) return;
  const int two = read_in_child(path, 2, {});
  if (two != kNoMask) {
    EXPECT_EQ(two, kThreadRefused) << "two CPUs, two threads";
  }
  for (int cpus : {1, 2}) {
    const testing_support::FewerCpus held(cpus);
    if (held.held()) {
      EXPECT_EQ(results::reading_threads(io::posix_platform()), static_cast<std::size_t>(cpus));
    }
  }
}

}  // namespace
