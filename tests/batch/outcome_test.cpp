// A task's status record, the hash that seals its result, and the slices of a packed
// submission.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/kernel_lock.h"
#include "batch/outcome.h"
#include "batch/slurm_submit.h"
#include "batch/task_list.h"
#include "tools/failure.h"

namespace {

namespace fs = std::filesystem;
using batch::ResultSeal;
using batch::StatusRecord;

// The defaults give a record with neither signal nor seal, so ended(1) stands for a plain exit
// with status 1.
StatusRecord ended(int status, int signal = 0, std::optional<ResultSeal> seal = std::nullopt) {
  StatusRecord r;
  r.state = StatusRecord::State::ended;
  r.exit_status = status;
  r.signal = signal;
  r.seal = std::move(seal);
  return r;
}

TEST(Outcome, StatusRecordsRoundTrip) {
  struct Case {
    StatusRecord record;
    std::string text;
  };
  // Tabs separate the fields of a result line, so the tab in the name is written as an escape, and
  // the hash 0x00ab is padded to sixteen digits.
  const std::vector<Case> cases = {
      {StatusRecord{}, "started\n"},
      {ended(1), "1\n"},
      {ended(137, 9), "137 signal 9\n"},
      {ended(0, 0, ResultSeal{"R 1\t.RES", 1234, 0x00ab}), "0\nresult\tR 1\\t.RES\t1234\t00000000000000ab\n"},
      {ended(0), "0\n"},  // an older run's record: no seal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::status_text(c.record), c.text);
    EXPECT_EQ(batch::parse_status(c.text), c.record) << c.text;
  }
}

TEST(Outcome, DamagedStatusRecordsAreRefused) {
  // Among the damage: a second line after "started", a seal under exit status 1, and seals with a
  // missing hash, an empty name or a size that is no number.
  for (const char* text : {"", "x\n", "0 signal\n", "started\n0\n", "1\nresult\tR.RES\t1\tab\n",
                           "0\nresult\tR.RES\t12\n", "0\nresult\t\t12\tab\n", "0\nresult\tR.RES\tx\tab\n"})
    EXPECT_EQ(batch::parse_status(text), std::nullopt) << text;
}

TEST(Outcome, ContentHashIsFnv1a64) {
  // Published FNV-1a 64-bit test vectors.
  struct Case {
    const char* bytes;
    std::uint64_t hash;
  };
  for (const Case& c : {Case{"", 0xcbf29ce484222325u}, Case{"a", 0xaf63dc4c8601ec8cu}, Case{"foobar", 0x85944171f73967e8u}})
    EXPECT_EQ(batch::content_hash(c.bytes), c.hash) << c.bytes;
}

TEST(Outcome, DefaultPackKeepsASubmissionAtAThousandElements) {
  struct Case {
    std::size_t tasks, max_array_size, pack;
  };
  // The packs equal the tasks divided by the smaller of 1000 and the array maximum, rounded up: 22
  // tasks with a maximum of 8 need 3 each, as 2 would cover only 16.
  const Case cases[] = {{1, 1001, 1},      {1000, 1001, 1},    {1001, 1001, 2},  {100000, 1001, 100},
                        {100001, 1001, 101}, {22, 8, 3},       {300, 10, 30},    {5, 1, 5}};
  for (const Case& c : cases) EXPECT_EQ(batch::default_pack(c.tasks, c.max_array_size), c.pack) << c.tasks;
}

TEST(Outcome, AnElementReadsItsOwnSliceOfTheTaskList) {
  const fs::path file = fs::path(::testing::TempDir()) / "tasks-slices";
  batch::write_task_list(file, {2, 5, 7, 11, 13, 100000});
  using V = std::vector<std::size_t>;
  // With a pack of 4, element 0 takes the first four entries and element 1 the two left over.
  // Element 2 would begin at the ninth entry of six, so it throws.
  EXPECT_EQ(batch::element_tasks(file, 4, 0), (V{2, 5, 7, 11}));
  EXPECT_EQ(batch::element_tasks(file, 4, 1), (V{13, 100000}));
  EXPECT_EQ(batch::element_tasks(file, 1, 5), (V{100000}));
  EXPECT_THROW(batch::element_tasks(file, 4, 2), tools::Failure);
  fs::remove(file);
}

TEST(Outcome, ATaskLockIsExclusiveAndEndsWithItsHolder) {
  const fs::path file = fs::path(::testing::TempDir()) / "locks-exclusive";
  {
    // The inner block bounds the life of this lock; the next attempts must run while it is still
    // held.
    std::optional<batch::ByteLock> a = batch::ByteLock::try_take(file, 3);
    ASSERT_TRUE(a);
    // Another open file is refused, even in the same process; other bytes are free.
    EXPECT_FALSE(batch::ByteLock::try_take(file, 3));
    EXPECT_TRUE(batch::ByteLock::try_take(file, 4));
  }
  // Byte 3 was released when a went out of scope, so it can be taken again.
  EXPECT_TRUE(batch::ByteLock::try_take(file, 3));
  fs::remove(file);
}

}  // namespace
