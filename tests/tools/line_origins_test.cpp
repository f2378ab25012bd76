// The record of where a gathered file's lines came from: rows as written, read back
// whole, and records that are refused with their row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "tools/line_origins.h"

namespace {

using tables::ValueKind;

// Writes an origin as a row, puts the header before it and reads the text back. The floats are
// compared exactly, so a number's text must be precise enough to give back the same float.
TEST(LineOrigins, RowsAsWrittenAndReadBack) {
  struct Case {
    const tables::Description* program;
    tools::LineOrigin origin;
    std::string row;
  };
  // Tabs separate fields and LF ends a row, so a backslash, tab, LF or CR within a file name is
  // written as a two-character escape, while a blank stays as it is. The number of kinds follows
  // the program: three for drevok, one for fanlir.
  const Case cases[] = {
      {&drevok::description(),
       {1, 3, "ctl/a b.INP", {100.0f, 50.0f}, "data/X1.GST", 2, 46.475f, 6.5f,
        {ValueKind::value, ValueKind::lower_bound, ValueKind::marker}},
       "1\t3\tctl/a b.INP\t100\t50\tdata/X1.GST\t2\t46.475\t6.5\tvalue\tlower_bound\tno_crossing_searched\n"},
      {&fanlir::description(),
       {1, 1, "odd\\\tname\n", {0.1f, 1e-7f}, "T\r.GST", 7, -99.9999f, 3.4e38f, {ValueKind::value}},
       "1\t1\todd\\\\\\tname\\n\t0.1\t1e-07\tT\\r.GST\t7\t-99.9999\t3.4e+38\tvalue\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(tools::line_origins_row(*c.program, c.origin), c.row);
    const std::string text = tools::line_origins_header(*c.program) + c.row;
    const tools::LineOriginsRead r = tools::read_line_origins(text);
    ASSERT_EQ(r.fault, "");
    // Compares addresses: the reader finds the program by its name in the header and returns that
    // same description object.
    EXPECT_EQ(r.program, c.program);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], c.origin);
  }
  EXPECT_EQ(tools::line_origins_header(drevok::description()),
            std::string("#gst-batch line origins 1 ") + drevok::description().name +
                "\nline\ttask\tcontrol\tTMAX\tPER\ttable\tblock\tAF\tAL\tB\tBL\tBR\n");
}

TEST(LineOrigins, FaultsNamedWithTheirRow) {
  const std::string head = tools::line_origins_header(fanlir::description());
  const std::string good = "1\t1\tc\t1\t5\tt.GST\t1\t1\t2\tvalue\n";
  struct Case {
    std::string text;
    std::size_t row;
    std::string fault_start;
  };
  const Case cases[] = {
      {"", 1, "not a record"},
      {"#gst-batch line origins 1 NOSUCH\n", 1, "a record of an unknown program"},
      {"#gst-batch line origins 1 " + std::string(fanlir::description().name) + "\nline\n", 2, "the second row"},
      {head + "1\t1\tc\t1\t5\tt.GST\t1\t1\t2\n", 3, "9 fields"},
      {head + good + "3\t1\tc\t1\t5\tt.GST\t1\t1\t2\tvalue\n", 4, "line 3 where line 2"},
      {head + "1\t0\tc\t1\t5\tt.GST\t1\t1\t2\tvalue\n", 3, "a line, task or block"},
      {head + "1\t1\tc\\x\t1\t5\tt.GST\t1\t1\t2\tvalue\n", 3, "a file name with a stray"},
      {head + "1\t1\tc\t1.0e\t5\tt.GST\t1\t1\t2\tvalue\n", 3, "a parameter or header"},
      {head + "1\t1\tc\t1\t5\tt.GST\t1\t1\t2\tlower\n", 3, "an unknown kind 'lower' of T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const tools::LineOriginsRead r = tools::read_line_origins(c.text);
    EXPECT_EQ(r.fault_row, c.row);
    EXPECT_TRUE(r.fault.starts_with(c.fault_start)) << r.fault;
    // One bad row discards the good ones before it as well.
    EXPECT_TRUE(r.lines.empty());
  }
  // Swapping the leading 1 for a 2 makes a valid second row, even with the same origin repeated.
  EXPECT_EQ(tools::read_line_origins(head + good + "2" + good.substr(1)).lines.size(), 2u);
}

TEST(LineOrigins, HeaderAsTheResultWritesIt) {
  struct Case {
    const tables::Description* program;
    std::string line;
    float AF, AL;
    bool agrees;
  };
  // Both numbers have four decimals, right-aligned in eight columns after three and two blanks; a
  // shifted or shortened field disagrees, and what follows AL doesn't matter. 1.0e9 is too wide
  // for its field, so stars stand for it.
  const Case cases[] = {
      {&drevok::description(), "    47.2500    8.5000    4.6944    4.5965    4.8179", 47.25f, 8.5f, true},
      {&drevok::description(), "    47.2500    8.5000", 47.25f, 8.5f, true},
      {&drevok::description(), "    47.2500    8.5000    4.6944", 47.2502f, 8.5f, false},
      {&drevok::description(), "    47.2500    8.5000    4.6944", 47.25f, 8.49999f, true},  // written 8.5000
      {&drevok::description(), "    47.2500    8.500", 47.25f, 8.5f, false},
      {&drevok::description(), "     47.2500    8.5000", 47.25f, 8.5f, false},
      {&fanlir::description(), "    47.2500    8.5000         18.", 47.25f, 8.5f, true},
      {&fanlir::description(), "    47.2500   -8.5000         18.", 47.25f, 8.5f, false},
      {&fanlir::description(), "   ********  -10.0000         18.", 1.0e9f, -10.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tools::line_has_header(*c.program, c.line, c.AF, c.AL), c.agrees);
  }
}

}  // namespace
