// Jobs in forked children, N at a time: each job's answer reaches the parent, a child
// that fails answers nothing, and the parent can stop further jobs from starting.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/process_pool.h"

namespace {

TEST(ProcessPool, EveryJobAnswersOrEndsAbnormally) {
  std::map<std::size_t, std::optional<std::string>> answers;
  const std::size_t started = tools::run_pool(
      6, 3,
      [](std::size_t i) -> std::string {
        if (i == 2) throw std::runtime_error("job 2 fails");
        return i == 4 ? std::string(tools::kMaxAnswer + 10, 'x') : "job " + std::to_string(i);
      },
      [&](std::size_t i, const std::optional<std::string>& answer) {
        answers[i] = answer;
        return true;
      });
  EXPECT_EQ(started, 6u);
  const std::map<std::size_t, std::optional<std::string>> expected = {
      {0, "job 0"}, {1, "job 1"}, {2, std::nullopt}, {3, "job 3"}, {4, std::string(tools::kMaxAnswer, 'x')}, {5, "job 5"}};
  EXPECT_EQ(answers, expected);
}

TEST(ProcessPool, OneAtATimeInOrderAndStoppedOnRequest) {
  std::string order;
  tools::run_pool(
      4, 1, [](std::size_t i) { return std::to_string(i); },
      [&](std::size_t, const std::optional<std::string>& answer) {
        order += answer.value_or("?");
        return true;
      });
  EXPECT_EQ(order, "0123");
  // Told to stop at the first end, the pool starts nothing after the two running.
  std::size_t ends = 0;
  const std::size_t started =
      tools::run_pool(10, 2, [](std::size_t) { return std::string(); }, [&](std::size_t, const auto&) { return ++ends > 1; });
  EXPECT_EQ(started, 2u);
  EXPECT_EQ(ends, 2u);
}

}  // namespace
