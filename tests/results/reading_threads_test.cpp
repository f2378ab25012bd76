// The kept reading threads: every task of a call runs once and has ended when the call
// returns, with several callers at once (the module's readers run without the GIL).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "results/reading_threads.h"

namespace {

TEST(ReadingThreads, EachTaskOnceAndEndedOnReturnWithCallersAtOnce) {
  constexpr int kCallers = 4;
  constexpr int kCalls = 40;
  std::atomic<int> wrong{0};
  auto caller = [&](int who) {
    for (int call = 0; call < kCalls; ++call) {
      const std::size_t n = static_cast<std::size_t>((who + call) % 12);  // 0 to 11 tasks, more than threads
      std::vector<std::atomic<int>> ran(n);
      results::run_on_reading_threads(n, [&](std::size_t k) {
        if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));  // some end late
        ran[k].fetch_add(1);
      });
      for (const std::atomic<int>& r : ran) wrong += r.load() != 1;
    }
  };
  std::vector<std::thread> callers;
  for (int who = 0; who < kCallers; ++who) callers.emplace_back(caller, who);
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0) << "tasks run other than once, or not ended when their call returned";
}

}  // namespace
