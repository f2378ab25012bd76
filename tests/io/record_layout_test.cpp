#include "io/record_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/table_text.h"

namespace {

using io::RecordLayout;

// Texts below show each blank as a middle dot.
using testing_support::blanks;

using io::blank;
using io::field;
using io::group;

struct RecordCase {
  std::vector<float> values;
  const char* shown;
};

// One string is reused for every record: each call starts from an empty record.
void expect_records(const RecordLayout& layout, const std::vector<RecordCase>& cases) {
  std::string out = "left over from an earlier record";
  for (const RecordCase& c : cases) {
    io::format_record(layout, c.values, out);
    EXPECT_EQ(out, blanks(c.shown));
  }
}

// Blank runs accumulate and are placed only in front of a field: consecutive runs add
// up, and runs after the last field, inside or outside a group, never reach the record.
TEST(RecordLayout, PendingBlanks) {
  expect_records({blank(2), blank(3), field(3, 0), blank(4)}, {{{7.0f}, "······7."}});
  expect_records({group(2, {field(3, 0), blank(2)}), blank(1)}, {{{1.0f, 2.0f}, "·1.···2."}});
  expect_records({blank(5)}, {{{}, ""}});
}

TEST(RecordLayout, NestedGroups) {
  const RecordLayout layout = {
      blank(1),
      group(2, {field(5, 1), group(2, {blank(1), field(4, 0)}), blank(3)}),
      field(2, 0),
  };
  expect_records(layout, {{{1.25f, 2.0f, -3.0f, 4.5f, 60.0f, 0.5f, 9.0f},
                           "···1.3···2.··-3.·····4.5··60.···1.···9."}});
}

TEST(RecordLayout, ReusesTheCallersStorage) {
  std::string out;
  out.reserve(64);
  const char* storage = out.data();
  const float values[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  io::format_record({blank(1), group(5, {blank(2), field(8, 4)})}, values, out);
  EXPECT_EQ(out.size(), 51u);
  EXPECT_EQ(out.data(), storage);
}

}  // namespace
