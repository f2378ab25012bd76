#include "io/record_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/table_text.h"

namespace {

using io::LayoutElement;
using io::RecordLayout;

// Texts below show each blank as a middle dot.
using testing_support::blanks;

LayoutElement blank(int n) { return {.kind = LayoutElement::Kind::blank_run, .n = n, .items = {}}; }
LayoutElement field(int w, int d) {
  return {.kind = LayoutElement::Kind::fixed_field, .w = w, .d = d, .items = {}};
}
LayoutElement group(int count, RecordLayout items) {
  return {.kind = LayoutElement::Kind::group, .n = count, .items = std::move(items)};
}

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

TEST(RecordLayout, ResLines) {
  expect_records(io::res_line_layout(),
                 {
                     {{12.5f, -3.25f, 0.5f, 1.0f, 123.45678f},
                      "····12.5000···-3.2500·····.5000····1.0000··123.4568"},
                     {{1.0f, 2.0f, 3.5f, 4.25f, 0.125f},
                      "·····1.0000····2.0000····3.5000····4.2500·····.1250"},
                     // A field too wide for its value is asterisks; the record goes on.
                     {{1000.0f, -100.0f, 0.0f, -0.00004f, 999.99994f},
                      "···********··********·····.0000·····.0000··999.9999"},
                 });
}

TEST(RecordLayout, PerLines) {
  expect_records(io::per_line_layout(),
                 {
                     {{12.5f, -3.25f, 12345.6f}, "····12.5000···-3.2500······12346."},
                     {{50.0f, 7.5f, 100.0f}, "····50.0000····7.5000········100."},
                     {{-0.5f, 0.03125f, -1.0e8f}, "·····-.5000·····.0313··**********"},
                 });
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
  io::format_record(io::res_line_layout(), values, out);
  EXPECT_EQ(out.size(), 51u);
  EXPECT_EQ(out.data(), storage);
}

}  // namespace
