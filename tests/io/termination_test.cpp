// The console unit, the bytes of the failure reports, the end of a run and the checked
// arithmetic.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/checked_math.h"
#include "io/error_report.h"
#include "io/free_format_writer.h"
#include "io/io_helpers.h"
#include "io/termination.h"
#include "support/fault_platform.h"

namespace {

using io::OpenRule;
using iotest::InTempDir;
using iotest::kind_name;
using iotest::kUnitKinds;
using iotest::outcome;
using testing_support::FaultPlatform;

// The CR LF of a console line is held back until the next item or close() needs it. Items A and B
// therefore give A, CR LF, B, and the last line stays open until the console is closed.
TEST(Console, RecordsAndState) {
  // The 79 letters fill a record, so an empty record follows them. The output ends in one CR LF
  // before close() and in two after it.
  const struct {
    std::vector<std::string> items;
    std::string out;  // standard output before the console is closed
  } cases[] = {
      {{}, ""},
      {{"A       .GST"}, "A       .GST"},
      {{"A       .GST", "B       .GST"}, "A       .GST\r\nB       .GST"},
      {{""}, ""},
      {{"", "X"}, "\r\nX"},
      {{std::string(79, 'x') + "9"}, std::string(79, 'x') + "\r\n9"},
      {{std::string(79, 'x')}, std::string(79, 'x') + "\r\n"},
  };
  for (const auto& c : cases) {
    FaultPlatform fp;
    io::UnitTable u;
    io::Console console;
    EXPECT_FALSE(console.state());
    for (const auto& item : c.items) io::write_text_item(u, console, io::kConsole, item);
    EXPECT_EQ(fp.out(), c.out);
    // A single empty item puts out no byte but still sets the state, which is how close() knows
    // that there is a line to end.
    EXPECT_EQ(console.state(), !c.items.empty());
    console.close();
    // Without items the state is false and close() must write nothing; otherwise it adds exactly
    // one CR LF.
    EXPECT_EQ(fp.out(), c.out + (c.items.empty() ? "" : "\r\n"));
    EXPECT_EQ(fp.err(), "");
  }
}

// write_raw sends its bytes as they stand and does not open a line. The text brings its own CR LF,
// so a set state would make close() add a second one.
TEST(Console, RawBytesLeaveTheStateAlone) {
  FaultPlatform fp;
  io::Console console;
  console.write_raw("Stop - Program terminated.\r\n");
  EXPECT_FALSE(console.state());
  console.close();
  EXPECT_EQ(fp.out(), "Stop - Program terminated.\r\n");
}

// After the first failed write the console goes quiet: later items and close() neither raise an
// error nor try the output again.
TEST(Console, BrokenOutputIsReportedOnce) {
  FaultPlatform fp;
  io::UnitTable u;
  io::Console console;
  io::write_text_item(u, console, io::kConsole, "A");
  // Set after A is out, so the fault strikes the output for B, which begins with the CR LF that
  // ends A's line.
  fp.fail(FaultPlatform::Op::out, 1, EPIPE, 0);
  EXPECT_EQ(outcome([&] { io::write_text_item(u, console, io::kConsole, "B"); }), "F6423 WRITE(CON)");
  // Counted after the failure. An equal count at the end shows that C and close() made no attempt
  // at all, rather than an attempt whose error was swallowed.
  const int calls = fp.calls(FaultPlatform::Op::out);
  EXPECT_EQ(outcome([&] { io::write_text_item(u, console, io::kConsole, "C"); }), "ok");
  EXPECT_EQ(outcome([&] { console.close(); }), "ok");
  EXPECT_EQ(fp.calls(FaultPlatform::Op::out), calls);
  EXPECT_EQ(fp.out(), "A");
}

// Fixes the reports byte for byte. Each starts with CR LF, so that it begins on a new line even
// when a console line is still open, and has two lines that both end in CR LF.
TEST(Reports, Bytes) {
  const struct {
    int number;
    io::Statement statement;
    const char* file;
    std::string_view bytes;
  } runtime[] = {
      {6416, io::Statement::open, "DREVOK.DAT",
       "\r\nrun-time error F6416: OPEN(DREVOK.DAT)\r\n- file not found\r\n"},
      {6501, io::Statement::read, "A B.GST",
       "\r\nrun-time error F6501: READ(A B.GST)\r\n- end of file encountered\r\n"},
      {6422, io::Statement::write, "R.RES",
       "\r\nrun-time error F6422: WRITE(R.RES)\r\n- no space left on device\r\n"},
      {6403, io::Statement::rewind, "CON",
       "\r\nrun-time error F6403: REWIND(CON)\r\n- rewind of the console not allowed\r\n"},
      {6421, io::Statement::close, "TMP",
       "\r\nrun-time error F6421: CLOSE(TMP)\r\n- write refused: access denied or locked\r\n"},
  };
  for (const auto& c : runtime) EXPECT_EQ(io::run_error_report({c.number, c.statement, c.file}), c.bytes);

  // An arithmetic fault carries only a number, so MATH stands where a run-time error names its
  // statement and file, and the prefix is M instead of F.
  const struct {
    int number;
    std::string bytes;
  } math[] = {
      {6101, "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"},
      {6103, "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n"},
      {6104, "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n"},
      {6201, "\r\nrun-time error M6201: MATH\r\n- sqrt: DOMAIN error\r\n"},
  };
  for (const auto& c : math) EXPECT_EQ(io::arith_fault_report(io::ArithFault{c.number}), c.bytes);
}

TEST(Reports, EveryConditionHasItsOwnOneLineMessage) {
  // This list is kept by hand: a new error number is covered only once it is added here.
  const int numbers[] = {6100, 6101, 6102, 6103, 6104, 6403, 6405, 6412, 6413, 6414, 6415, 6416,
                         6417, 6418, 6421, 6422, 6423, 6500, 6501, 6502, 6503, 6504, 6700};
  std::set<std::string> seen;
  for (int n : numbers) {
    const std::string m = io::run_error_message(n);
    EXPECT_FALSE(m.empty()) << n;
    // The message is the second line of a report, so a line break inside it would spoil the
    // two-line form.
    EXPECT_EQ(m.find_first_of("\r\n"), std::string::npos) << n;
    // insert() gives false in second when the text is already in the set, which means that an
    // earlier number has the same message.
    EXPECT_TRUE(seen.insert(m).second) << n << " shares its message: " << m;
  }
}

// run_program turns the error that leaves the body into a report on standard error and status 1,
// and closes the units afterwards. The two records take 16 bytes, far less than a 1024-byte block,
// so only that closing can bring them to the file.
TEST(EndOfRun, BufferedLinesReachTheFileAfterAFailure) {
  InTempDir tmp;
  FaultPlatform fp;
  io::Runtime rt;
  const int status = io::run_program(rt, [&] {
    rt.units.open(2, "R.RES", OpenRule::new_file);
    io::write_file_record(rt.units, 2, "LINE 1");
    io::write_file_record(rt.units, 2, "LINE 2");
    // The blanks in the name are dropped, both in front and before the dot, and the report shows
    // the name without them.
    rt.units.open(3, "  MISSING  .GST", OpenRule::existing);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fp.err(), "\r\nrun-time error F6416: OPEN(MISSING.GST)\r\n- file not found\r\n");
  EXPECT_EQ(fp.out(), "");
  EXPECT_EQ(tmp.dir().read("R.RES"), "LINE 1\r\nLINE 2\r\n");
  // Closing also takes the unit out of the table, so a lookup finds nothing.
  EXPECT_EQ(rt.units.find(2), nullptr);
}

// Crosses an echoed line with a failing open. The closing CR LF depends only on the echo, while
// the status and the report depend only on the failure.
TEST(EndOfRun, ConsoleLineIsEndedAfterAReportOrAStop) {
  const struct {
    bool echo;
    bool fail;
    int status;
    std::string out;
  } cases[] = {
      {false, false, 0, ""},
      {true, false, 0, "A.GST\r\n"},
      {false, true, 1, ""},
      {true, true, 1, "A.GST\r\n"},
  };
  for (const auto& c : cases) {
    InTempDir tmp;
    FaultPlatform fp;
    io::Runtime rt;
    const int status = io::run_program(rt, [&] {
      if (c.echo) io::write_text_item(rt.units, rt.console, io::kConsole, "A.GST");
      if (c.fail) rt.units.open(1, "NONE.DAT", OpenRule::existing);
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fp.out(), c.out) << c.echo << c.fail;
    EXPECT_EQ(fp.err().empty(), !c.fail);
  }
}

TEST(EndOfRun, ArithmeticFaultIsReportedAndUnitsClosed) {
  InTempDir tmp;
  FaultPlatform fp;
  io::Runtime rt;
  // The fault leaves the expression before the assignment takes place, so the variable must still
  // hold 7 after the run.
  float stored = 7.0f;
  const int status = io::run_program(rt, [&] {
    rt.units.open(2, "R.RES", OpenRule::new_file);
    io::write_file_record(rt.units, 2, "BEFORE");
    stored = io::store(io::div(1.0, 0.0));
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(stored, 7.0f);
  EXPECT_EQ(fp.err(), "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by zero\r\n");
  EXPECT_EQ(tmp.dir().read("R.RES"), "BEFORE\r\n");
}

// Closing stops at the first unit that fails: unit 1 raises F6422, and unit 2, unit 4 and the
// console are left as they are. The failure is reported but does not change the status, which
// stays 0 after a normal end and 1 after an earlier error.
TEST(EndOfRun, FailingCloseIsReportedOnceAndStopsTheClosing) {
  // The scratch unit 4 is not closed either; its file must look the same whether the
  // unit kept it in memory or not: what its rewinds and its full blocks wrote.
  const std::string item80 = std::string(79, 'x') + "9";
  // One item80 gives records of 82 and 4 bytes, so 13 items make 1118 bytes: one full block of
  // 1024 goes out and 94 bytes stay in the buffer. A single item of 86 bytes fills no block and
  // leaves no trace in the file.
  std::string blocks;
  for (int i = 0; i < 13; ++i) blocks += " " + std::string(79, 'x') + "\r\n 9\r\n";
  // The block is counted from where writing began, after the 10 bytes of the SCRATCH line, so the
  // longest file has 1034 bytes.
  const struct {
    const char* what;
    int more;  // after the rewind: 0 nothing; else read a line and write `more` items
    std::string tmp;
  } scratch[] = {
      {"scratch rewound", 0, " SCRATCH\r\n"},
      {"scratch left writing", 1, " SCRATCH\r\n"},
      {"scratch left writing past a block", 13, " SCRATCH\r\n" + blocks.substr(0, 1024)},
  };
  for (const auto& sc : scratch) {
    for (bool earlier_failure : {false, true}) {
      for (io::UnitKind kind : kUnitKinds) {
        SCOPED_TRACE(std::string(sc.what) + (earlier_failure ? ", after a report" : ", after a normal end") +
                     ", " + kind_name(kind));
        InTempDir tmp;
        FaultPlatform fp;
        io::Runtime rt;
        const int status = io::run_program(rt, [&] {
          io::write_text_item(rt.units, rt.console, io::kConsole, "ECHO");
          rt.units.open(1, "R1", OpenRule::new_file);
          rt.units.open(2, "R2", OpenRule::new_file);
          rt.units.open(4, "TMP", OpenRule::existing_or_new, kind);
          io::write_file_record(rt.units, 1, "ONE");
          io::write_file_record(rt.units, 2, "TWO");
          rt.units.rewind(4);
          io::write_text_item(rt.units, rt.console, 4, "SCRATCH");
          // This rewind writes the SCRATCH line out, which is why it is in the file in each case
          // although the unit is never closed.
          rt.units.rewind(4);
          if (sc.more > 0) {
            // Reading the line first moves the position behind it. A write straight after the
            // rewind would cut the file at its start and lose the line.
            iotest::read_line(rt.units, 4);
            for (int i = 0; i < sc.more; ++i) io::write_text_item(rt.units, rt.console, 4, item80);
          }
          // Set only after the scratch writes, because the full block of the 13-item case would
          // otherwise take the fault meant for unit 1.
          fp.fail(FaultPlatform::Op::write, 1, ENOSPC);  // the next buffer write: unit 1's
          if (earlier_failure) rt.units.open(3, "NONE.GST", OpenRule::existing);
        });
        const std::string close_report = "\r\nrun-time error F6422: CLOSE(R1)\r\n- no space left on device\r\n";
        EXPECT_EQ(status, earlier_failure ? 1 : 0);
        // The report of the failed open comes first, since closing starts only after the body has
        // ended.
        EXPECT_EQ(fp.err(), earlier_failure
                                ? "\r\nrun-time error F6416: OPEN(NONE.GST)\r\n- file not found\r\n" + close_report
                                : close_report);
        EXPECT_EQ(fp.out(), "ECHO");  // the console is not closed: no CR LF
        EXPECT_EQ(tmp.dir().read("R1"), "");
        EXPECT_EQ(tmp.dir().read("R2"), "");  // not closed, its buffer not written
        EXPECT_EQ(tmp.dir().read("TMP"), sc.tmp);
      }
    }
  }
}

// A console that cannot be closed is reported like a failed file, yet a run that ended normally
// still returns 0.
TEST(EndOfRun, FailingConsoleCloseKeepsTheStatus) {
  InTempDir tmp;
  FaultPlatform fp;
  io::Runtime rt;
  const int status = io::run_program(rt, [&] {
    rt.units.open(2, "R.RES", OpenRule::new_file);
    io::write_file_record(rt.units, 2, "LINE");
    io::write_text_item(rt.units, rt.console, io::kConsole, "ECHO");
    // Set after the echo, so the output that fails is the CR LF sent when the console is closed.
    fp.fail(FaultPlatform::Op::out, 1, EPIPE);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fp.err(), "\r\nrun-time error F6423: CLOSE(CON)\r\n- write failed\r\n");
  EXPECT_EQ(tmp.dir().read("R.RES"), "LINE\r\n");  // the files were closed before the console
}

// div and sqrt detect their own faults, and store narrows a double to float with a check. The
// numbers show who raised: store alone would see the infinity of 1/0 as 6104 and the NaN of
// sqrt(-1) as 6101, but 6103 and 6201 are expected.
TEST(CheckedMath, FaultsAndResults) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Floats just below 2^128 are 2^104 apart, so the midpoint between FLT_MAX and 2^128 is 2^128 -
  // 2^103. The overflow check must go by the rounded result: comparing the double with FLT_MAX
  // would refuse values that still round down to it.
  const double above_max = 0x1.fffffe0000001p+127;  // beyond FLT_MAX, but rounds to it
  const double tie_to_max = 0x1.ffffffp+127;        // halfway: ties to even give 2^128
  const double below_tie = 0x1.fffffefffffffp+127;  // the largest that still rounds down
  // Underflow is no fault: 1e-40 is kept as a subnormal and -1e-50 becomes -0. The root of -0 is
  // expected as +0, unlike the plain IEEE square root, which keeps the sign.
  const struct {
    const char* what;
    std::function<float()> op;
    int fault;       // 0: no fault
    float expected;  // compared bit for bit when there is no fault
  } cases[] = {
      {"1/0", [] { return io::store(io::div(1.0, 0.0)); }, 6103, 0},
      {"-1/-0", [] { return io::store(io::div(-1.0, -0.0)); }, 6103, 0},
      {"0/0", [] { return io::store(io::div(0.0, 0.0)); }, 6101, 0},
      {"-0/0", [] { return io::store(io::div(-0.0, 0.0)); }, 6101, 0},
      {"1/4", [] { return io::store(io::div(1.0, 4.0)); }, 0, 0.25f},
      {"-1/inf-ish", [] { return io::store(io::div(-1.0, 1e300)); }, 0, -0.0f},
      {"sqrt -1", [] { return io::store(io::sqrt(-1.0)); }, 6201, 0},
      {"sqrt -tiny", [] { return io::store(io::sqrt(-0x1p-1074)); }, 6201, 0},
      {"sqrt -0", [] { return io::store(io::sqrt(-0.0)); }, 0, 0.0f},
      {"sqrt 2.25", [] { return io::store(io::sqrt(2.25)); }, 0, 1.5f},
      {"store nan", [&] { return io::store(nan); }, 6101, 0},
      {"store inf", [&] { return io::store(inf); }, 6104, 0},
      {"store -inf", [&] { return io::store(-inf); }, 6104, 0},
      {"store 1e39", [] { return io::store(1e39); }, 6104, 0},
      {"store above max", [&] { return io::store(above_max); }, 0, FLT_MAX},
      {"store tie", [&] { return io::store(tie_to_max); }, 6104, 0},
      {"store below tie", [&] { return io::store(below_tie); }, 0, FLT_MAX},
      {"store -below tie", [&] { return io::store(-below_tie); }, 0, -FLT_MAX},
      {"store 1e-40", [] { return io::store(1e-40); }, 0, 1e-40f},
      {"store 1e-50", [] { return io::store(1e-50); }, 0, 0.0f},
      {"store -1e-50", [] { return io::store(-1e-50); }, 0, -0.0f},
      {"store 1/3", [] { return io::store(1.0 / 3.0); }, 0, 1.0f / 3.0f},
  };
  for (const auto& c : cases) {
    // 0 stands for no fault, so a case that throws unexpectedly and one that fails to throw both
    // show in the comparison below.
    int fault = 0;
    float got = 0.0f;
    try {
      got = c.op();
    } catch (const io::ArithFault& f) {
      fault = f.number;
    }
    EXPECT_EQ(fault, c.fault) << c.what;
    // After a fault got still holds its initial 0, so the value is compared only where a result is
    // expected.
    if (c.fault == 0) {
      // Comparing bits tells -0 from +0, which == would treat as equal.
      EXPECT_EQ(iotest::bits(got), iotest::bits(c.expected))
          << c.what << ": got " << iotest::hex(got) << ", expected " << iotest::hex(c.expected);
    }
  }
}

}  // namespace
