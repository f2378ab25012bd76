// Task lists as Slurm job arrays: index ranges, the split below MaxArraySize, and
// MaxArraySize read from scontrol's configuration listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/slurm_arrays.h"

namespace {

using batch::ArrayPart;

TEST(SlurmArrays, IndexRanges) {
  struct Case {
    std::vector<std::size_t> numbers;
    std::string ranges;
  };
  // Consecutive numbers fold into first-last and a lone number stands by itself: 5 and 6 become
  // "5-6", while 3 stays "3".
  const Case cases[] = {
      {{}, ""}, {{0}, "0"}, {{0, 1, 2, 4}, "0-2,4"}, {{3, 5, 6, 9, 10, 11}, "3,5-6,9-11"},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::index_ranges(c.numbers), c.ranges);
}

TEST(SlurmArrays, SplitKeepsEveryIndexBelowTheMaximum) {
  struct Case {
    std::vector<std::size_t> tasks;
    std::size_t max;
    std::vector<ArrayPart> parts;
  };
  // Each part starts with its first task number, and its indices are offsets from that number.
  // With a maximum of 8, tasks 5 and 11 become "0,6"; task 16 would be offset 11, so it opens a
  // new part at "0". This is how task 2000 fits under a maximum of 1001.
  const Case cases[] = {
      {{1, 2, 3}, 1001, {{1, {1, 2, 3}, "0-2"}}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {{1, {1, 2, 3, 4}, "0-3"}, {5, {5, 6, 7, 8}, "0-3"}, {9, {9, 10}, "0-1"}}},
      {{5, 11, 16}, 8, {{5, {5, 11}, "0,6"}, {16, {16}, "0"}}},
      {{2000}, 1001, {{2000, {2000}, "0"}}},  // a task number beyond the maximum
      {{}, 8, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::split_into_arrays(c.tasks, c.max), c.parts);
}

TEST(SlurmArrays, MaxArraySizeFromTheConfiguration) {
  EXPECT_EQ(batch::parse_max_array_size("MaxArraySize            = 8\nMaxJobCount = 10000\n"), 8u);
  EXPECT_EQ(batch::parse_max_array_size("MaxJobCount = 10000\nMaxArraySize = 1001\n"), 1001u);
  // A listing without the setting gives 0.
  EXPECT_EQ(batch::parse_max_array_size("MaxJobCount = 10000\n"), 0u);
}

}  // namespace
