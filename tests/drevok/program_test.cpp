// The built return-level program on small table files: result lines, console and
// reports, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/expected_reports.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

using testing_support::blanks;
using testing_support::fault_report;
using testing_support::kNineLines;
using testing_support::table_file;

// The rows of the nine-line table file's block: CUMG 100, 50, 20, 5, 1.
const std::vector<std::string> kWorkedRows = {
    " 11.25   50.0  100.0   0.0   0.0   0.0", " 13.75   30.0   50.0   0.0   0.0   0.0",
    " 16.25   15.0   20.0   0.0   0.0   0.0", " 18.75    4.0    5.0   0.0   0.0   0.0",
    " 21.25    1.0    1.0   0.0   0.0   0.0",
};

std::vector<std::string> block(const std::string& header, const std::vector<std::string>& rows) {
  std::vector<std::string> b = {header};
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// A block of 120 rows counting down from 120 to 1.
std::vector<std::string> long_block() {
  std::vector<std::string> b = {"  52.5  13.25"};
  for (int count = 120; count >= 1; --count) {
    const std::string nonc = count == 1 ? "1.0" : "0.0";
    b.push_back(" 10.0    " + nonc + "  " + std::to_string(count) + ".0   0.0   0.0   0.0");
  }
  return b;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kWorkedLine = "····52.5000···13.2500···17.9167···17.3327···18.3491";

// Standard output of a run that read BLOCKS01 and ended normally, or failed.
const std::string kDone = testing_support::normal_end({"BLOCKS01"});
const std::string kFailed = testing_support::failed_end({"BLOCKS01"});

struct Case {
  const char* name;
  std::string parameters;                                  // control-file lines after line 1
  std::vector<std::pair<std::string, std::string>> tables;  // base name, contents
  std::string result;                                      // OUTFILE1.RES, · for a blank
  std::string out, err;
  int status;
};

std::vector<Case> cases() {
  return {
      {"worked example", "30.0 3.0\r\n", {{"BLOCKS01", kNineLines}}, kWorkedLine + "\r\n", kDone, "", 0},
      // A parameter line with one value takes PER from the next line.
      {"PER on its own line", "30.0\r\n3.0\r\n", {{"BLOCKS01", kNineLines}}, kWorkedLine + "\r\n", kDone, "", 0},
      // Threshold 0.5: B and BR end without a crossing and show the last row's position.
      {"no crossing", "1.0 2.0\r\n", {{"BLOCKS01", kNineLines}},
       "····52.5000···13.2500···21.2500···20.7977···21.2500\r\n", kDone, "", 0},
      // Fields that do not fit show asterisks and the line goes on; the second block's
      // curve starts below the threshold and gives the 1.0 markers.
      {"wide values and markers",
       "30.0 3.0\r\n",
       {{"BLOCKS01", table_file(concat(block(" 1000.0  -100.0", kWorkedRows),
                                       {"   0.5  -0.5", " 11.25    5.0    5.0   0.0   0.0   0.0"}),
                                " 992.0  2.5")}},
       "···********··********··999.9167··999.3327··********\r\n"
       "······.5000····-.5000····1.0000····1.0000····1.0000\r\n",
       kDone, "", 0},
      // Threshold 10.5 is crossed between rows 110 and 111 (positions 109.5 and 110.5).
      {"block of 120 rows", "10.5 1.0\r\n", {{"BLOCKS01", table_file(long_block(), " 0.0  1.0")}},
       "····52.5000···13.2500··110.0000··106.2218··112.7777\r\n", kDone, "", 0},
      // A header of 16 digits above 2^53, so near a tie between two floats that its
      // nearest double is the tie, which goes to the even float 9.00724983: it prints
      // 9.0072 (the float above it would print 9.0073).
      {"header of 16 digits", "30.0 3.0\r\n",
       {{"BLOCKS01", table_file(block("  9.007250308990479  13.25", kWorkedRows))}},
       "·····9.0072···13.2500···17.9167···17.3327···18.3491\r\n", kDone, "", 0},
      {"PER zero", "30.0 0.0\r\n", {{"BLOCKS01", kNineLines}}, "", kFailed,
       fault_report("6103", "floating-point error: divide by zero"), 1},
      {"TMAX and PER zero", "0.0 0.0\r\n", {{"BLOCKS01", kNineLines}}, "", kFailed,
       fault_report("6101", "floating-point error: invalid"), 1},
      // The second block's count is negative: the root faults after the first block's
      // line has been written; that line stays.
      {"negative count in a later block",
       "30.0 3.0\r\n",
       {{"BLOCKS01", table_file(concat(block("  52.5  13.25", kWorkedRows),
                                       {"  60.0  -5.0", " 11.25    0.0   -4.0   0.0   0.0   0.0"}))}},
       kWorkedLine + "\r\n", kFailed, fault_report("6201", "sqrt: DOMAIN error"), 1},
      // The second table file's class width makes the first row position overflow.
      {"overflow in a later table file",
       "30.0 3.0\r\n",
       {{"BLOCKS01", kNineLines}, {"BLOCKS02", table_file(block("  60.0  -5.0", kWorkedRows), " 10.0  3.0E38")}},
       kWorkedLine + "\r\n", testing_support::failed_end({"BLOCKS01", "BLOCKS02"}),
       fault_report("6104", "floating-point error: overflow"), 1},
  };
}

TEST(DrevokProgram, ResultFileConsoleAndReports) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    std::string control = "OUTFILE1\r\n" + c.parameters;
    for (const auto& [name, contents] : c.tables) {
      control += name + "\r\n";
      dir.write(name + ".GST", contents);
    }
    dir.write("DREVOK.DAT", control);
    const testing_support::RunResult r = testing_support::run_program(testing_support::drevok_exe(), dir.path());
    EXPECT_EQ(dir.read("OUTFILE1.RES"), blanks(c.result));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
