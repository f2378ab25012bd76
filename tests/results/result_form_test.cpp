// Result lines read strictly: a field holds a number as the layout writes it, or
// asterisks, and the blanks between fields are blanks; anything else is refused with the
// column that breaks the form, by the line read and by the reads of a whole file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "results/result_columns.h"
#include "results/result_file.h"
#include "results/result_format.h"
#include "results/result_line.h"
#include "support/float_bits.h"
#include "support/program_run.h"
#include "support/table_text.h"
#include "tools/failure.h"
#include "tools/run_failure.h"

namespace {

using testing_support::bits;
using testing_support::blanks;

// DREVOK: AF 4-11, AL 14-21, B 24-31, BL 34-41, BR 44-51 (F8.4, the point 4 from the
// end); FANLIR: AF, AL as DREVOK's, T 24-33 (F10.0, the point last).
const char* const kLevels = "····47.2500····8.5000····5.0500····4.7720····5.2280";
const char* const kPeriods = "····47.2500····8.5000·········18.";

struct Refused {
  const char* what;
  const char* line;  // · for a blank
  int column;        // 1-based, as the message names it; 0: the line's length is wrong
};

const Refused kRefused[] = {
    {"D exponent", "····47.2500····8.5000···21.6D19····4.7720····5.2280", 29},
    {"E exponent", "····47.2500····8.5000····9.4E07····4.7720····5.2280", 29},
    {"e exponent with a sign", "····47.2500····8.5000···12.5e+1····4.7720····5.2280", 29},
    {"exponent without its letter", "····47.2500····8.5000···29.38-9····4.7720····5.2280", 30},
    {"a sign in place of the point", "····47.2500····8.5000···32-1683····4.7720····5.2280", 27},
    {"leading +", "····47.2500····8.5000···+5.0500····4.7720····5.2280", 25},
    {"leading + in T", "····47.2500····8.5000········+18.", 30},
    {"no point", "····47.2500····8.5000·····50500····4.7720····5.2280", 27},
    {"no point in T", "····47.2500····8.5000··········18", 33},
    {"point too early", "····47.2500····8.5000···5.05000····4.7720····5.2280", 26},
    {"point too late", "····47.2500····8.5000····505.00····4.7720····5.2280", 27},
    {"two points", "····47.2500····8.5000···12.3.45····4.7720····5.2280", 29},
    {"a letter O for a zero", "····47.2500····8.5000····5.O500····4.7720····5.2280", 28},
    {"a letter in T", "····47.2500····8.5000·········1x.", 32},
    {"a comma for the point", "····47.2500····8.5000····5,0500····4.7720····5.2280", 27},
    {"a blank inside the decimals", "····47.2500····8.5000····5.0·00····4.7720····5.2280", 29},
    {"a blank after the sign", "····47.2500····8.5000···-·.5000····4.7720····5.2280", 26},
    {"a tab in the leading blanks", "····47.2500····8.5000\t···5.0500····4.7720····5.2280", 22},
    {"a tab in a field", "····47.2500····8.5000··\t·5.0500····4.7720····5.2280", 24},
    {"asterisks that do not fill the field", "····47.2500····8.5000···*******····4.7720····5.2280", 25},
    {"asterisks ending in a digit", "····47.2500····8.5000··*******5····4.7720····5.2280", 31},
    {"T without a digit", "····47.2500····8.5000···········.", 32},
    {"T of a sign alone", "····47.2500····8.5000··········-.", 32},
    {"a letter in front of the first field", "X···47.2500····8.5000····5.0500····4.7720····5.2280", 1},
    {"a letter between fields", "····47.2500····8.5000X···5.0500····4.7720····5.2280", 22},
    {"no blank between fields", "····47.2500·-128.5000····5.0500····4.7720····5.2280", 13},
    {"a value reaching into the blanks in front", "··-147.2500····8.5000·········18.", 3},
    {"the last field moved to the left", "····47.2500····8.5000····5.0500····4.7720···5.2280·", 46},
    {"a line one short", "····47.2500····8.5000····5.0500····4.7720···5.2280", 0},
    {"a line one long", "····47.2500····8.5000····5.0500····4.7720····5.22801", 0},
    {"a .PER line one long", "····47.2500····8.5000·········18.·", 0},
    {"an empty line", "", 0},
};

// The message names the column, or, for a line of no program's length, the lengths.
void expect_refusal(const Refused& c, const std::string& why) {
  if (c.column == 0) {
    EXPECT_EQ(why.rfind("expected a result line of 51 characters (.RES) or 33 (.PER), found ", 0), 0u) << why;
  } else {
    EXPECT_EQ(why.rfind("column " + std::to_string(c.column) + ": expected ", 0), 0u) << c.what << ": " << why;
  }
}

TEST(ResultForm, RefusedByTheLineReadsAtTheColumnThatBreaksIt) {
  for (const Refused& c : kRefused) {
    for (auto* parse : {&results::parse_result_line, &results::parse_general_result_line}) {
      results::ResultLine line{};
      std::string why;
      EXPECT_FALSE(parse(blanks(c.line), line, why)) << c.what;
      expect_refusal(c, why);
    }
  }
}

TEST(ResultForm, MessageNamesTheColumnTheFieldAndWhereItsPointBelongs) {
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"····47.2500····8.5000···21.6D19····4.7720····5.2280",
       "column 29: expected a digit, found 'D' in B ' 21.6D19' (columns 24-31, the point in column 27)"},
      {"····47.2500····8.5000·········1x.",
       "column 32: expected a digit, found 'x' in T '       1x.' (columns 24-33, the point in column 33)"},
      {"····47.2500····8.5000···32-1683····4.7720····5.2280",
       "column 27: expected the point, found '-' in B ' 32-1683' (columns 24-31, the point in column 27)"},
      {"····47.2500····8.5000··\t·5.0500····4.7720····5.2280",
       "column 24: expected a blank, '-' or a digit, found '\\x09' in B '\\x09 5.0500' (columns 24-31, the point in "
       "column 27)"},
      {"····47.2500·-128.5000····5.0500····4.7720····5.2280",
       "column 13: expected a blank, found '-' in front of AL (columns 14-21)"},
  };
  for (const auto& c : cases) {
    results::ResultLine line{};
    std::string why;
    EXPECT_FALSE(results::parse_result_line(blanks(c.line), line, why));
    EXPECT_EQ(why, c.why);
  }
}

// A file of good lines with the refused one at `bad` (1-based), CR LF line ends.
std::string file_with(const std::string& line, const char* good, int lines, int bad) {
  std::string text;
  for (int k = 1; k <= lines; ++k) text += (k == bad ? line : blanks(good)) + "\r\n";
  return text;
}

// The whole file read line by line and in columns (cut into pieces of one line, on up
// to four threads) fails at the refused line, with the line read's message.
TEST(ResultForm, RefusedByTheFileReadsWithItsLine) {
  const testing_support::TempDir dir;
  const std::string path = (dir.path() / "R.RES").string();
  for (const Refused& c : kRefused) {
    const std::string line = blanks(c.line);
    const char* good = line.size() == 33 ? kPeriods : kLevels;
    results::ResultLine parsed{};
    std::string why;
    ASSERT_FALSE(results::parse_result_line(line, parsed, why));
    for (const int bad : {1, 6}) {
      dir.write("R.RES", file_with(line, good, 9, bad));
      try {
        results::read_result_file(path, [](const results::ResultLine&, long) {});
        ADD_FAILURE() << c.what << ": read line by line";
      } catch (const tools::Failure& f) {
        EXPECT_EQ(f.line, bad) << c.what;
        EXPECT_EQ(f.what, "not a result line: " + why) << c.what;
      }
      try {
        results::read_result_columns(path, {1, 4});
        ADD_FAILURE() << c.what << ": read in columns";
      } catch (const tools::RunFailure& f) {
        EXPECT_EQ(f.line, bad) << c.what;
        EXPECT_EQ(f.message, "not a result line: " + why) << c.what;
        expect_refusal(c, f.message.substr(f.message.find(": ") + 2));
      }
    }
  }
}

// Lines the layouts write, with the values they read back as (the texts' decimals): no
// zero in front of the point, a '-' only on a value that is not zero after rounding,
// 7 significant digits then zeros, a field filled to its first column, asterisks.
struct Written {
  const tables::Description* program;
  std::vector<float> values;  // written
  const char* text;
  std::vector<float> read;  // as read back; unused for a field of asterisks
  std::vector<bool> stars;
};

const Written kWritten[] = {
    {&drevok::description(), {0.5f, -0.5f, 0.0f, -0.00004f, 999.99994f},
     "······.5000····-.5000·····.0000·····.0000··999.9999", {0.5f, -0.5f, 0.0f, 0.0f, 999.9999f}, {}},
    {&drevok::description(), {-99.99994f, 1000.0f, -1000.0f, 0.00006f, -0.0f},
     "···-99.9999··********··********·····.0001·····.0000", {-99.9999f, 0.0f, 0.0f, 0.0001f, 0.0f},
     {false, true, true, false, false}},
    {&fanlir::description(), {-0.00004f, 12.34564f, 0.0f}, "······.0000···12.3456··········0.",
     {0.0f, 12.3456f, 0.0f}, {}},
    {&fanlir::description(), {1.0f, 2.0f, 123456789.0f}, "·····1.0000····2.0000··123456800.",
     {1.0f, 2.0f, 123456800.0f}, {}},
    {&fanlir::description(), {1.0f, 2.0f, -12345678.0f}, "·····1.0000····2.0000··-12345680.",
     {1.0f, 2.0f, -12345680.0f}, {}},
    {&fanlir::description(), {1.0f, 2.0f, -0.6f}, "·····1.0000····2.0000·········-1.", {1.0f, 2.0f, -1.0f}, {}},
    {&fanlir::description(), {1.0f, 2.0f, 1.0e10f}, "·····1.0000····2.0000··**********", {1.0f, 2.0f, 0.0f},
     {false, false, true}},
};

TEST(ResultForm, WhatTheLayoutsWriteIsRead) {
  for (const Written& w : kWritten) {
    std::string out;
    results::append_result_line(*w.program, w.values, out);
    const std::string text = blanks(w.text);
    ASSERT_EQ(out, text + "\r\n") << "the layout writes it";
    for (auto* parse : {&results::parse_result_line, &results::parse_general_result_line}) {
      results::ResultLine line{};
      std::string why;
      ASSERT_TRUE(parse(text, line, why)) << "'" << text << "': " << why;
      ASSERT_EQ(line.program, w.program);
      for (std::size_t i = 0; i < w.read.size(); ++i) {
        const bool stars = !w.stars.empty() && w.stars[i];
        EXPECT_EQ(line.stars[i], stars) << text << " field " << i;
        if (!stars) {
          EXPECT_EQ(bits(line.value[i]), bits(w.read[i])) << text << " field " << i;
        }
      }
    }
  }
}

// The same lines as files, each program's read in columns, a piece a line.
TEST(ResultForm, WhatTheLayoutsWriteIsReadInColumns) {
  const testing_support::TempDir dir;
  for (const tables::Description* program : {&drevok::description(), &fanlir::description()}) {
    std::string file;
    std::vector<const Written*> lines;
    for (const Written& w : kWritten) {
      if (w.program != program) continue;
      file += blanks(w.text) + "\n";
      lines.push_back(&w);
    }
    dir.write("W.RES", file);
    const results::ResultColumns c = results::read_result_columns((dir.path() / "W.RES").string(), {1, 3});
    ASSERT_EQ(c.program, program);
    for (std::size_t k = 0; k < lines.size(); ++k)
      for (std::size_t i = 0; i < lines[k]->read.size(); ++i) {
        const bool stars = !lines[k]->stars.empty() && lines[k]->stars[i];
        EXPECT_EQ(c.stars[i][k] != 0, stars) << "row " << k << " column " << i;
        if (!stars) {
          EXPECT_EQ(bits(c.value[i][k]), bits(lines[k]->read[i])) << "row " << k << " column " << i;
        }
      }
  }
}

}  // namespace
