#pragma once
// The calling thread held to a few of the CPUs it may use, as `taskset -c` holds a
// process; its own mask back afterwards. The threads it starts inherit the mask.
#include <sched.h>

#include <cstdlib>
#include <vector>

namespace testing_support {

class FewerCpus {
 public:
  // Holds the thread to the first `count` CPUs of its mask; held() is false when the
  // mask has fewer.
  explicit FewerCpus(int count) : size_(CPU_ALLOC_SIZE(kMost)), before_(CPU_ALLOC(kMost)) {
    if (before_ == nullptr || ::sched_getaffinity(0, size_, before_) != 0) return;
    cpu_set_t* fewer = CPU_ALLOC(kMost);
    CPU_ZERO_S(size_, fewer);
    int taken = 0;
    for (int cpu = 0; cpu < kMost && taken < count; ++cpu)
      if (CPU_ISSET_S(cpu, size_, before_)) {
        CPU_SET_S(cpu, size_, fewer);
        ++taken;
      }
    held_ = taken == count && ::sched_setaffinity(0, size_, fewer) == 0;
    CPU_FREE(fewer);
  }
  ~FewerCpus() {
    if (held_) ::sched_setaffinity(0, size_, before_);
    if (before_ != nullptr) CPU_FREE(before_);
  }
  FewerCpus(const FewerCpus&) = delete;
  FewerCpus& operator=(const FewerCpus&) = delete;
  bool held() const { return held_; }

 private:
  static constexpr int kMost = 8192;
  std::size_t size_;
  cpu_set_t* before_;
  bool held_ = false;
};

}  // namespace testing_support
