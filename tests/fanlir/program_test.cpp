// The built return-period program on small table files: result lines, console and
// reports, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_reports.h"
#include "support/program_run.h"
#include "support/table_text.h"

namespace {

using testing_support::blanks;
using testing_support::fault_report;
using testing_support::table_file;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GI 12.5 ... 25.0, CUMG 412, 187, 66, 21, 6, 1.
const std::vector<std::string> kWorkedBlock = {
    "  52.25  -13.5",
    " 12.5   225.0  412.0   0.0   0.0   0.0",
    " 15.0   121.0  187.0   0.0   0.0   0.0",
    " 17.5    45.0   66.0   0.0   0.0   0.0",
    " 20.0    15.0   21.0   0.0   0.0   0.0",
    " 22.5     5.0    6.0   0.0   0.0   0.0",
    " 25.0     1.0    1.0   0.0   0.0   0.0",
};

// The table reader's worked block: GI 11.25 ... 21.25, CUMG 100, 50, 20, 5, 1.
const std::vector<std::string> kReaderBlock = {
    "  52.5  13.25",
    " 11.25   50.0  100.0   0.0   0.0   0.0",
    " 13.75   30.0   50.0   0.0   0.0   0.0",
    " 16.25   15.0   20.0   0.0   0.0   0.0",
    " 18.75    4.0    5.0   0.0   0.0   0.0",
    " 21.25    1.0    1.0   0.0   0.0   0.0",
};

// Two rows at 20 and 22 whose counts are both 0: the count at 21 is 0.
const std::vector<std::string> kZeroBlock = {
    "  60.0  -5.0",
    " 20.0    -1.0    0.0   0.0   0.0   0.0",
    " 22.0     0.0    0.0   0.0   0.0   0.0",
};

const std::string kWorked = "····52.2500··-13.5000";
struct Case {
  const char* name;
  std::string parameters;  // control-file lines after line 1
  std::vector<std::string> table;
  std::string result;  // OUTFILE1.PER, · for a blank
  std::string out, err;
  int status;
};

std::vector<Case> cases() {
  const std::string ok_out = testing_support::normal_end({"BLOCKS01"});
  const std::string fault_out = testing_support::failed_end({"BLOCKS01"});
  return {
      {"between rows 4 and 5", "1000.0\r\n21.0\r\n", kWorkedBlock, kWorked + "·········67.\r\n", ok_out, "", 0},
      {"between rows 5 and 6", "1000.0\r\n23.7\r\n", kWorkedBlock, kWorked + "········278.\r\n", ok_out, "", 0},
      {"on a class value", "1000.0\r\n22.5\r\n", kWorkedBlock, kWorked + "········167.\r\n", ok_out, "", 0},
      {"beyond the last row", "1000.0\r\n30.0\r\n", kWorkedBlock, "", ok_out, "", 0},
      {"row 1 passing", "1000.0\r\n10.0\r\n", kWorkedBlock, kWorked + "··········2.\r\n", ok_out, "", 0},
      {"just below the first class value", "1000.0\r\n12.499999\r\n", kWorkedBlock, kWorked + "··········2.\r\n",
       ok_out, "", 0},
      {"table reader's worked block", "1000.0\r\n17.0\r\n", kReaderBlock, "····52.5000···13.2500·········65.\r\n",
       ok_out, "", 0},
      // TMAX is read alone; the second number on its line is not BALL (it would make row
      // 1 pass and give 2.).
      {"BALL read from the following line", "1000.0 5.0\r\n21.0\r\n", kWorkedBlock,
       kWorked + "·········67.\r\n", ok_out, "", 0},
      // The first block has no row above 21 and gives no line; the second one does.
      {"block without a line", "1000.0\r\n21.0\r\n",
       std::vector<std::string>{"   1.0   2.0", " 11.0    -1.0    4.0   0.0   0.0   0.0",
                                " 12.0     2.0    2.0   0.0   0.0   0.0"} +
           kWorkedBlock,
       kWorked + "·········67.\r\n", ok_out, "", 0},
      // Counts 0 and -160 at 11 and 12: -80 at 11.5, T -12.5.
      {"negative period", "1000.0\r\n11.5\r\n",
       {"  52.25  -13.5", " 11.0    -1.0    0.0   0.0   0.0   0.0", " 12.0  -160.0 -160.0   0.0   0.0   0.0"},
       kWorked + "········-13.\r\n", ok_out, "", 0},
      {"period too wide", "1.0E9\r\n10.0\r\n", {"  52.25  -13.5", " 11.0     1.0    1.0   0.0   0.0   0.0"},
       kWorked + "··**********\r\n", ok_out, "", 0},
      // Faults end the run in the block that meets them; earlier lines stay.
      {"count zero", "1000.0\r\n21.0\r\n", kWorkedBlock + kZeroBlock, kWorked + "·········67.\r\n", fault_out,
       fault_report("6103", "floating-point error: divide by zero"), 1},
      {"count zero, TMAX zero", "0.0\r\n21.0\r\n", kZeroBlock + kWorkedBlock, "", fault_out,
       fault_report("6101", "floating-point error: invalid"), 1},
      // 3.0E38 / 15 shows as asterisks; 3.0E38 / 0.375 overflows.
      {"period beyond the single range", "3.0E38\r\n21.0\r\n",
       kWorkedBlock + std::vector<std::string>{"  60.0  -5.0", " 20.0    0.25    0.5   0.0   0.0   0.0",
                                               " 22.0    0.25   0.25   0.0   0.0   0.0"},
       kWorked + "··**********\r\n", fault_out, fault_report("6104", "floating-point error: overflow"), 1},
  };
}

TEST(FanlirProgram, ResultFileConsoleAndReports) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    dir.write("FANLIR.DAT", "OUTFILE1\r\n" + c.parameters + "BLOCKS01\r\n");
    dir.write("BLOCKS01.GST", table_file(c.table));
    const testing_support::RunResult r = testing_support::run_program(testing_support::fanlir_exe(), dir.path());
    EXPECT_EQ(dir.read("OUTFILE1.PER"), blanks(c.result));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
