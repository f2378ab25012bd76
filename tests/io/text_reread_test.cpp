// The re-read of a table line through the scratch unit: a memory unit takes the short
// way (the line held as a text item's records, read without a line-end search), any
// other unit the four statements. Both must give what rewind, write, rewind and read
// give: values, status, failure, and the file left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "io/free_format_writer.h"
#include "io/io_helpers.h"
#include "io/text_reread.h"
#include "support/fault_platform.h"

namespace {

using io::OpenRule;
using iotest::InTempDir;
using iotest::kind_name;
using iotest::kUnitKinds;
using iotest::outcome;
using testing_support::FaultPlatform;

// An 80-character line: the text, blank-filled.
std::string line80(const std::string& text) { return (text + std::string(80, ' ')).substr(0, 80); }

struct Outcome {
  std::string trace;  // status and value bits, or the failure
  std::string file;   // TMP after every unit is closed
};

// Opens TMP (refused access modes as in FaultPlatform::fail), re-reads each line into
// `count` variables, then closes; by the short way or by the four statements. With a
// width, each line is a record and what is re-read the text field of that width it
// fills; the four statements then write the field as the test spells it.
Outcome run(io::UnitKind kind, bool statements, int refused, const std::vector<std::string>& lines, std::size_t count,
            bool eof_branch, std::size_t width = 0) {
  InTempDir tmp;
  tmp.dir().write("TMP", "OLD CONTENT\r\n");
  FaultPlatform fp;
  if (refused > 0) fp.fail(FaultPlatform::Op::open, 1, EACCES, refused);
  io::UnitTable u;
  io::Console console;
  u.open(4, "TMP", OpenRule::existing_or_new, kind);
  Outcome out;
  float v[6];
  float* const vars[] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
  const std::span<float* const> list(vars, count);
  for (const std::string& line : lines) {
    for (float& x : v) x = -1.0f;
    int status = 0;
    const std::string failure = outcome([&] {
      if (!statements) {
        status = width == 0 ? io::reread_free_format(u, console, 4, line, list, eof_branch)
                            : io::reread_text_field(u, console, 4, line, width, list, eof_branch);
        return;
      }
      u.rewind(4);
      io::write_text_item(u, console, 4, width == 0 ? line : (line + std::string(width, ' ')).substr(0, width));
      u.rewind(4);
      status = io::read_free_format(u, 4, list, eof_branch);
    });
    out.trace += failure == "ok" ? std::to_string(status) : failure;
    for (float x : v) (out.trace += ' ') += iotest::hex(x);
    out.trace += "|";
    if (failure != "ok") break;
  }
  EXPECT_EQ(outcome([&] { u.close_all(); }), "ok");
  out.file = tmp.dir().read("TMP");
  return out;
}

TEST(TextReread, ShortWayAsTheFourStatements) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::size_t count;
    bool eof_branch;
    int refused;  // 1 read-only, 2 write-only
    std::string trace;  // of the four statements on a file unit, checked as well
  } cases[] = {
      {"a data row", {line80(" 11.25  50.0 100.0  0.0  0.0  0.0")}, 6, false, 0,
       "0 0x1.68p+3 0x1.9p+5 0x1.9p+6 0x0p+0 0x0p+0 0x0p+0|"},
      {"rows follow each other", {line80("1 2 3 4 5 6"), line80("7,,9 1 2 3")}, 6, false, 0,
       "0 0x1p+0 0x1p+1 0x1.8p+1 0x1p+2 0x1.4p+2 0x1.8p+2|0 0x1.cp+2 -0x1p+0 0x1.2p+3 0x1p+0 0x1p+1 0x1.8p+1|"},
      {"a value through column 80 is split", {line80(std::string(76, ' ') + "1234")}, 2, false, 0,
       "0 0x1.ecp+6 0x1p+2 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"too few values, with a branch", {line80("5")}, 2, true, 0,
       "-1 0x1.4p+2 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"too few values, without", {line80("1 2 3")}, 6, false, 0,
       "F6501 READ(TMP) 0x1p+0 0x1p+1 0x1.8p+1 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"a value that is not a number", {line80("1 2x")}, 2, false, 0,
       "F6103 READ(TMP) 0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"read-only file", {line80("1 2")}, 2, true, 1,
       "F6421 WRITE(TMP) -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"write-only file", {line80("1 2")}, 2, true, 2,
       "F6500 READ(TMP) -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"a short text", {"7 8"}, 2, false, 0, "0 0x1.cp+2 0x1p+3 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome expected = run(io::UnitKind::file, true, c.refused, c.lines, c.count, c.eof_branch);
    EXPECT_EQ(expected.trace, c.trace);
    for (io::UnitKind kind : kUnitKinds) {
      for (bool statements : {false, true}) {
        SCOPED_TRACE(std::string(kind_name(kind)) + (statements ? ", statements" : ", short way"));
        const Outcome got = run(kind, statements, c.refused, c.lines, c.count, c.eof_branch);
        EXPECT_EQ(got.trace, expected.trace);
        EXPECT_EQ(got.file, expected.file);
      }
    }
  }
}

// A record re-read as the text field it fills: blank-filled when shorter, cut when longer,
// its column 80 on a record of its own.
TEST(TextReread, FieldOfARecordAsTheFourStatements) {
  const struct {
    const char* what;
    std::string record;
    std::size_t width;
    std::size_t count;
    std::string trace;  // of the four statements on the field, on a file unit
  } cases[] = {
      {"a short record", " 11.25  50.0 100.0", 80, 3, "0 0x1.68p+3 0x1.9p+5 0x1.9p+6 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"blanks after it", " 11.25  50.0 100.0", 80, 4,
       "F6501 READ(TMP) 0x1.68p+3 0x1.9p+5 0x1.9p+6 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"a record of 79 characters", std::string(75, ' ') + "1234", 80, 1,
       "0 0x1.348p+10 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"a value through column 80", std::string(76, ' ') + "1234", 80, 2,
       "0 0x1.ecp+6 0x1p+2 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"a record cut after column 80", std::string(77, ' ') + "12 34 56", 80, 2,
       "F6501 READ(TMP) 0x1.8p+3 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"an empty record", "", 80, 1, "F6501 READ(TMP) -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
      {"a narrow field", "1 2 3 4", 3, 3, "F6501 READ(TMP) 0x1p+0 0x1p+1 -0x1p+0 -0x1p+0 -0x1p+0 -0x1p+0|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = {c.record};
    const Outcome expected = run(io::UnitKind::file, true, 0, lines, c.count, false, c.width);
    EXPECT_EQ(expected.trace, c.trace);
    for (io::UnitKind kind : kUnitKinds) {
      for (bool statements : {false, true}) {
        SCOPED_TRACE(std::string(kind_name(kind)) + (statements ? ", statements" : ", short way"));
        const Outcome got = run(kind, statements, 0, lines, c.count, false, c.width);
        EXPECT_EQ(got.trace, expected.trace);
        EXPECT_EQ(got.file, expected.file);
      }
    }
  }
}

// A write statement between two re-reads: the second line is held anew, and the file
// left behind holds its records only.
TEST(TextReread, WriteBetweenRereads) {
  const std::string expected = " 2" + std::string(78, ' ') + "\r\n  \r\n";
  for (io::UnitKind kind : kUnitKinds) {
    SCOPED_TRACE(kind_name(kind));
    InTempDir tmp;
    io::UnitTable u;
    io::Console console;
    u.open(4, "TMP", OpenRule::existing_or_new, kind);
    float v = 0.0f;
    float* const vars[] = {&v};
    EXPECT_EQ(io::reread_free_format(u, console, 4, line80("1"), vars, false), 0);
    u.rewind(4);
    io::write_text_item(u, console, 4, "WRITTEN BETWEEN");
    EXPECT_EQ(io::reread_free_format(u, console, 4, line80("2"), vars, false), 0);
    EXPECT_EQ(iotest::hex(v), "0x1p+1");
    EXPECT_EQ(outcome([&] { u.close_all(); }), "ok");
    EXPECT_EQ(tmp.dir().read("TMP"), expected);
  }
}

}  // namespace
