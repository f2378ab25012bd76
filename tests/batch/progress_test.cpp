// The status line's text: counts, pending, the rate of what settled here, time left.
#include <gtest/gtest.h>

#include <string>

#include "batch/progress.h"

namespace {

TEST(Progress, LineSaysCountsRateAndTimeLeft) {
  const batch::ProgressWords run{"run", "done", "failed"}, prepare{"prepare", "done", nullptr};
  struct Case {
    const batch::ProgressWords& words;
    std::size_t total, ok, bad, before;
    double seconds;
    std::string line;
  };
  const Case cases[] = {
      {run, 4, 0, 0, 0, 0.0, "run: 0 done, 0 failed, 4 pending"},                    // nothing settled yet
      {run, 4, 2, 1, 0, 1.5, "run: 2 done, 1 failed, 1 pending, 2.0/s, 0:01 left"},
      {run, 10, 6, 0, 5, 4.0, "run: 6 done, 0 failed, 4 pending, 0.2/s, 0:16 left"},  // 5 were done before
      {run, 10, 5, 0, 5, 9.0, "run: 5 done, 0 failed, 5 pending"},                    // none settled here
      {run, 3, 2, 1, 0, 2.0, "run: 2 done, 1 failed, 0 pending, 1.5/s"},              // nothing left
      {prepare, 10000, 100, 0, 0, 2.0, "prepare: 100 done, 9900 pending, 50/s, 3:18 left"},
      {prepare, 100000, 10, 0, 0, 1.0, "prepare: 10 done, 99990 pending, 10/s, 2:46:39 left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(batch::progress_line(c.words, c.total, c.ok, c.bad, c.before, c.seconds), c.line) << c.line;
}

}  // namespace
