// The table file reader on its own: units 3 and 4 opened here, every completed block
// recorded by the step as it is handed over.
#include "tables/table_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "io/run_error.h"
#include "io/text_field.h"
#include "support/float_bits.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

using testing_support::bits;
using testing_support::hex;
using testing_support::kNineLines;
using testing_support::lines;
using testing_support::padded;
using testing_support::scratch_records;
using testing_support::TempDir;

// A block as the step saw it.
struct Rec {
  float AF, AL;
  int N;
  float GMIN, DI;
  std::vector<float> CUMG, GI;
};

bool same(float a, float b) { return bits(a) == bits(b); }

bool same(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

bool same(const Rec& a, const Rec& b) {
  return same(a.AF, b.AF) && same(a.AL, b.AL) && a.N == b.N && same(a.GMIN, b.GMIN) && same(a.DI, b.DI) &&
         same(a.CUMG, b.CUMG) && same(a.GI, b.GI);
}

std::string show(const std::vector<float>& v) {
  std::string s = "{";
  for (float f : v) s += ' ' + hex(f);
  return s + " }";
}

std::string show(const std::vector<Rec>& blocks) {
  std::string s;
  for (const Rec& r : blocks)
    s += "\n  AF " + hex(r.AF) + " AL " + hex(r.AL) + " N " + std::to_string(r.N) + " GMIN " + hex(r.GMIN) +
         " DI " + hex(r.DI) + "\n    CUMG " + show(r.CUMG) + "\n    GI   " + show(r.GI);
  return s.empty() ? " (none)" : s;
}

bool same(const std::vector<Rec>& a, const std::vector<Rec>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

#define EXPECT_BLOCKS(got, expected) \
  EXPECT_TRUE(same(got, expected)) << "got" << show(got) << "\nexpected" << show(expected)

const Rec kNineLinesBlock{52.5f, 13.25f, 5, 10.0f, 2.5f, {100, 50, 20, 5, 1}, {11.25f, 13.75f, 16.25f, 18.75f, 21.25f}};

// The first three lines of a table file with GMIN 10 and DI 2.5.
const std::string kPreamble = lines({"TITLE", "10.0 2.5", "HEADINGS"});

class Reader : public ::testing::Test {
 protected:
  void SetUp() override { open_scratch(); }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  void open_scratch() { rt.units.open(tables::kScratchUnit, path("TMP"), io::OpenRule::existing_or_new, io::UnitKind::memory); }

  // Connects unit 3 to the file (writing it first when text is given) and runs the
  // reader on it. A failure that ends the run is kept in `error` or `fault`.
  void read(const std::string& name, std::optional<std::string> text = {}) {
    if (text) dir.write(name, *text);
    rt.units.open(tables::kTableUnit, path(name), io::OpenRule::existing);
    try {
      reader.read_file(rt, [this](io::Runtime&, const tables::Block& b) {
        blocks.push_back(Rec{b.AF, b.AL, b.N, b.GMIN, b.DI, {b.CUMG.begin(), b.CUMG.end()},
                             {b.GI.begin(), b.GI.end()}});
        EXPECT_EQ(b.CUMG.size(), static_cast<std::size_t>(b.N));
        EXPECT_EQ(b.GI.size(), static_cast<std::size_t>(b.N));
      });
    } catch (const io::RunError& e) {
      error = e;
    } catch (const io::ArithFault& f) {
      fault = f;
    }
  }

  // The next line of unit 3, or "<eof>".
  std::string next_table_line() {
    char field[80];
    if (io::read_text_field(rt.units, tables::kTableUnit, field, true) < 0) return "<eof>";
    std::string s(field, sizeof field);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  // Forgets what was recorded and disconnects unit 3; the reader keeps its values.
  void reset() {
    blocks.clear();
    error.reset();
    fault.reset();
    rt.units.close(tables::kTableUnit);
  }

  std::string scratch_after_close() {
    rt.units.close_all();
    return dir.read("TMP");
  }

  TempDir dir;
  io::Runtime rt;
  tables::TableReader reader;
  std::vector<Rec> blocks;
  std::optional<io::RunError> error;
  std::optional<io::ArithFault> fault;
};

TEST_F(Reader, NineLineExample) {
  read("T.GST", kNineLines);
  ASSERT_FALSE(error) << error->number;
  EXPECT_BLOCKS(blocks, std::vector<Rec>{kNineLinesBlock});
  EXPECT_EQ(next_table_line(), "<eof>");
  EXPECT_EQ(scratch_after_close(), scratch_records("·21.25····1.0····1.0···0.0···0.0···0.0"));
}

// The scratch file keeps nothing of what it held before: after the run it holds the
// two records of the last line re-read, and nothing else.
TEST_F(Reader, ScratchFileHoldsOnlyTheLastLine) {
  rt.units.close(tables::kScratchUnit);
  dir.write("TMP", std::string(3000, 'x') + "\r\nmore\r\n");
  open_scratch();
  read("T.GST", kNineLines);
  ASSERT_FALSE(error);
  EXPECT_EQ(scratch_after_close(), scratch_records("·21.25····1.0····1.0···0.0···0.0···0.0"));
}

// Files read without failure: the blocks handed over, in order.
TEST_F(Reader, Blocks) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Rec> expected;
  };
  std::vector<Rec> none;
  std::vector<float> rows150, classes150;
  std::string long_block = kPreamble + "1 2\r\n";
  for (int i = 150; i >= 1; --i) {
    std::string gi = std::to_string(10 + i % 90) + "." + std::to_string(i);  // point in column 4
    long_block += " " + gi + " " + (i == 1 ? "1" : "0") + " " + std::to_string(i) + " 0 0 0\r\n";
    rows150.push_back(static_cast<float>(i));
    classes150.push_back(static_cast<float>(std::stod(gi)));
  }
  std::string lf_only;
  for (char ch : kNineLines)
    if (ch != '\r') lf_only += ch;
  const Case cases[] = {
      {"a file of exactly three lines", kPreamble, none},
      {"a file ending right after a header", kPreamble + lines({"52.5 13.25"}), none},
      {"a file ending inside a header", kNineLines + lines({"52.5"}), {kNineLinesBlock}},
      {"lines ended by LF alone, the last one by nothing", lf_only.substr(0, lf_only.size() - 1),
       {kNineLinesBlock}},
      {"a file ending inside a block gives no block for it",
       kNineLines + lines({"1 2", "·11.0 5 9 0 0 0"}), {kNineLinesBlock}},
      {"first row meets the end rule",
       kPreamble + lines({"1 2", "·11.0 4 4 0 0 0"}), {{1, 2, 1, 10, 2.5f, {4}, {11}}}},
      {"header in mid-block drops the rows read so far",
       kPreamble + lines({"1 2", "·11.0 5 9 0 0 0", "·12.0 5 8 0 0 0", "3 4", "·13.0 1 6 0 0 0",
                          "·14.0 2 2 0 0 0"}),
       {{3, 4, 2, 10, 2.5f, {6, 2}, {13, 14}}}},
      {"header lines follow each other in mid-block",
       kPreamble + lines({"1 2", "·11.0 5 9 0 0 0", "3 4", "5 6 7", "·13.0 1 1 0 0 0"}),
       {{5, 6, 1, 10, 2.5f, {1}, {13}}}},
      {"blank lines between blocks are passed over",
       kPreamble + lines({"1 2", "·11.0 4 4 0 0 0", "", "···", "\t", "3 4", "·12.0 5 5 0 0 0"}),
       {{1, 2, 1, 10, 2.5f, {4}, {11}}, {3, 4, 1, 10, 2.5f, {5}, {12}}}},
      {"a header at a block start may span lines and drops the rest of its last line",
       kPreamble + lines({"1", "2 99 99", "·11.0 4 4 0 0 0"}), {{1, 2, 1, 10, 2.5f, {4}, {11}}}},
      {"a data row at a block start is a header",
       kPreamble + lines({"·11.0 4 4 0 0 0", "·12.0 3 3 0 0 0"}), {{11, 4, 1, 10, 2.5f, {3}, {12}}}},
      {"line 2 with one value takes DI from line 3; the skip takes line 4",
       lines({"TITLE", "10.0", "2.5 77", "HEADINGS", "1 2", "·11.0 4 4 0 0 0"}),
       {{1, 2, 1, 10, 2.5f, {4}, {11}}}},
      {"a slash ends a row's values; those not read keep theirs",
       kPreamble + lines({"1 2", "·11.0 4 4 / 0 0 0", "5 6", "·12.0 3 3/"}),
       {{1, 2, 1, 10, 2.5f, {4}, {11}}, {5, 6, 1, 10, 2.5f, {3}, {12}}}},
      {"a header in mid-block with a slash after one value keeps AL",
       kPreamble + lines({"1 2", "·11.0 5 9 0 0 0", "7 / 8", "·12.0 3 3 0 0 0"}), {{7, 2, 1, 10, 2.5f, {3}, {12}}}},
      {"a block of 150 rows is handed over whole", long_block, {{1, 2, 150, 10, 2.5f, rows150, classes150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    read("T.GST", c.text);
    EXPECT_FALSE(error) << error->number << " " << error->file;
    EXPECT_BLOCKS(blocks, c.expected);
    EXPECT_EQ(next_table_line(), "<eof>");
  }
}

// Only a point in column 4 makes a data row; the line is looked at as read, so a tab is
// one character there, and a blank between values.
TEST_F(Reader, ColumnFourDecides) {
  struct Case {
    const char* line;
    Rec expected;
  };
  // Each line follows the header 1 2 and is followed by the row ·30.0 3 3 0 0 0, which
  // ends a block when the line was taken as a header.
  const Case cases[] = {
      {"··7.5 6 6 0 0 0", {1, 2, 1, 10, 2.5f, {6}, {7.5f}}},
      {"·17.5,6,6,0,0,0", {1, 2, 1, 10, 2.5f, {6}, {17.5f}}},
      {"-17.5 6 6 0 0 0", {1, 2, 1, 10, 2.5f, {6}, {-17.5f}}},
      {"\t17.5\t6\t6\t0\t0\t0", {1, 2, 1, 10, 2.5f, {6}, {17.5f}}},
      {"\t\t7.5 6 6 0 0 0", {1, 2, 1, 10, 2.5f, {6}, {7.5f}}},
      {"·7.5 6 6 0 0 0", {7.5f, 6, 1, 10, 2.5f, {3}, {30}}},      // shifted left
      {"···7.5 6 6 0 0 0", {7.5f, 6, 1, 10, 2.5f, {3}, {30}}},    // shifted right
      {"·\t17.5 6 6 0 0 0", {17.5f, 6, 1, 10, 2.5f, {3}, {30}}},  // tab widens nothing
      {"·17,5 6 6 0 0 0", {17, 5, 1, 10, 2.5f, {3}, {30}}},       // comma
      {"·1725 6 6 0 0 0", {1725, 6, 1, 10, 2.5f, {3}, {30}}},     // digit
      {"·17-1 6 6 0 0 0", {1.7f, 6, 1, 10, 2.5f, {3}, {30}}},     // sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset();
    read("T.GST", kPreamble + lines({"1 2", c.line, "·30.0 3 3 0 0 0"}));
    EXPECT_FALSE(error) << error->number;
    EXPECT_BLOCKS(blocks, std::vector<Rec>{c.expected});
  }
}

// The end rule: the block is complete when CUMG - NONC, as formed, is not greater than
// 1.0E-6. The row after it ends a block of two when the first row did not.
TEST_F(Reader, EndRule) {
  struct Case {
    const char* nonc;
    const char* cumg;
    bool ends;
  };
  const Case cases[] = {
      {"5", "5", true},
      {"9", "5", true},
      {"0", "1.0E-6", true},
      {"0", "2.0E-6", false},
      {"-1.0E-20", "1.0E-6", false},  // rounded to single precision it would equal 1.0E-6
      {"1.0E-6", "2.0E-6", true},
      {"0", "-0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nonc) + " " + c.cumg);
    reset();
    read("T.GST", kPreamble + lines({"1 2", std::string("·11.0 ") + c.nonc + " " + c.cumg + " 0 0 0",
                                     "·12.0 7 7 0 0 0"}));
    EXPECT_FALSE(error);
    const float cumg = static_cast<float>(std::stod(c.cumg));
    std::vector<Rec> expected;
    if (c.ends)
      expected = {{1, 2, 1, 10, 2.5f, {cumg}, {11}}};
    else
      expected = {{1, 2, 2, 10, 2.5f, {cumg, 7}, {11, 12}}};
    EXPECT_BLOCKS(blocks, expected);
  }
}

// A null value leaves its variable as it was: table entries as an earlier block left
// them (zero where no block reached), NONC as the previous row left it.
TEST_F(Reader, NullValuesExposeEarlierEntries) {
  read("T.GST", kPreamble + lines({
                                "1 2",
                                "·11.0 0 30 0 0 0",
                                "·12.0 0 20 0 0 0",
                                "·13.0 10 10 0 0 0",
                                "3 4",
                                "·21.0 1 50 0 0 0",
                                "·22.0,10,,0,0,0",  // CUMG(2) is block 1's 20
                                "·23.0,,,0,0,0",    // NONC 10 again, CUMG(3) block 1's 10
                                "5 6",
                                "·,·.5,60,0,0,0",   // GI(1) is block 2's 21
                                "·32.0,,,0,0,0",    // NONC .5, CUMG(2) still 20
                                "·33.0,5,5,0,0,0",
                                "7 8",
                                "·41.0 1 9 0 0 0",
                                "·42.0 1 9 0 0 0",
                                "·43.0 1 9 0 0 0",
                                "·44.0,0,,0,0,0",   // CUMG(4): no block reached it
                            }));
  EXPECT_FALSE(error);
  EXPECT_BLOCKS(blocks, (std::vector<Rec>{
                            {1, 2, 3, 10, 2.5f, {30, 20, 10}, {11, 12, 13}},
                            {3, 4, 3, 10, 2.5f, {50, 20, 10}, {21, 22, 23}},
                            {5, 6, 3, 10, 2.5f, {60, 20, 5}, {21, 32, 33}},
                            {7, 8, 4, 10, 2.5f, {9, 9, 9, 0}, {41, 42, 43, 44}},
                        }));
}

// A header line at a row position that yields fewer than two values ends the file: the
// unfinished block gives nothing and unit 3 stays on the line after it.
TEST_F(Reader, ShortHeaderAtRowPositionEndsTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Rec> expected;
    const char* next_line;
  };
  const std::string more = lines({"3 4", "·12.0 3 3 0 0 0"});
  const Case cases[] = {
      {"one value", kNineLines + lines({"1 2", "·11.0 5 9 0 0 0", "·7.0"}) + more, {kNineLinesBlock}, "3 4"},
      {"blank line", kNineLines + lines({"1 2", "·11.0 5 9 0 0 0", ""}) + more, {kNineLinesBlock}, "3 4"},
      {"at the first row", kPreamble + lines({"1 2", "7"}) + more, {}, "3 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    read("T.GST", c.text);
    EXPECT_FALSE(error);
    EXPECT_BLOCKS(blocks, c.expected);
    EXPECT_EQ(next_table_line(), c.next_line);
  }
}

// Column 80 of a line is re-read as a record of its own, and nothing after it is seen,
// however long the line.
TEST_F(Reader, ColumnEighty) {
  const std::string through_80 = padded("·11.0 7 7 0", 78) + "89";  // X2 8, X3 9
  read("T.GST", kPreamble + lines({"1 2", through_80, "3 4", padded("·12.0 6 6 0 0 0", 80) + std::string(3000, 'x')}));
  EXPECT_FALSE(error) << error->number;
  EXPECT_BLOCKS(blocks, (std::vector<Rec>{{1, 2, 1, 10, 2.5f, {7}, {11}}, {3, 4, 1, 10, 2.5f, {6}, {12}}}));
  EXPECT_EQ(scratch_after_close(), " " + padded("·12.0 6 6 0 0 0", 79) + "\r\n  \r\n");
}

// Failures that end the run, with the blocks handed over before them.
TEST_F(Reader, Failures) {
  struct Case {
    const char* what;
    std::string text;
    int number;
    const char* file;
    std::vector<Rec> expected;
  };
  const Case cases[] = {
      {"a data row with three values", kPreamble + lines({"1 2", "·11.0 7 7"}), 6501, "TMP", {}},
      {"a value that is not a number", kPreamble + lines({"1 2", "·11.0 7 1.5x 0 0 0"}), 6103, "TMP", {}},
      {"the sixth value after column 80", kPreamble + lines({"1 2", padded("·11.0 7 7 0 0", 80) + "0"}),
       6501, "TMP", {}},
      {"CUMG through column 80 is cut", kPreamble + lines({"1 2", padded("·11.0 7", 78) + "70"}), 6501, "TMP",
       {}},
      {"1A byte at a block start", kNineLines + "\x1A", 6103, "T.GST", {kNineLinesBlock}},
      {"1A byte at a row position", kPreamble + "1 2\r\n\x1A", 6103, "TMP", {}},
      {"two lines", lines({"TITLE", "10 2.5"}), 6501, "T.GST", {}},
      {"one value before the end", lines({"TITLE", "10", "", ""}), 6501, "T.GST", {}},
      {"empty file", "", 6501, "T.GST", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    read("T.GST", c.text);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, c.number);
    EXPECT_EQ(error->statement, io::Statement::read);
    EXPECT_EQ(error->file, path(c.file));
    EXPECT_BLOCKS(blocks, c.expected);
  }
}

// The difference of the end rule is stored in a single-precision variable.
TEST_F(Reader, DifferenceBeyondSinglePrecisionFaults) {
  read("T.GST", kPreamble + lines({"1 2", "·11.0 -3E38 3E38 0 0 0"}));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->number, 6104);
  EXPECT_TRUE(blocks.empty());
}

// The values keep_values sets show through nulls as an earlier file's would, and a
// block shorter than the tables it set up fills them as any block does.
TEST_F(Reader, KeptValuesShowThroughNulls) {
  reader.keep_values(7.0f, 4);
  read("T.GST", lines({"TITLE", ",2.5", "HEAD", ",20", "·11.0 3 5 0 0 0", "·12.0 2 2 0 0 0"}));
  EXPECT_FALSE(error);
  EXPECT_BLOCKS(blocks, (std::vector<Rec>{{7, 20, 2, 7, 2.5f, {5, 2}, {11, 12}}}));
}

// Values are kept from one table file to the next: a null on line 2 or in a header
// leaves what the previous file set.
TEST_F(Reader, ValuesPersistAcrossFiles) {
  read("T.GST", kNineLines);
  read("U.GST", lines({"TITLE", ",5.0", "HEAD", ",20", "·11.0 3 3 0 0 0"}));
  EXPECT_FALSE(error);
  EXPECT_BLOCKS(blocks, (std::vector<Rec>{kNineLinesBlock, {52.5f, 20, 1, 10, 5, {3}, {11}}}));
}

}  // namespace
