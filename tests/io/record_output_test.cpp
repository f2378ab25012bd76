// Writing on file units: the write transition, rewind, the free-format write of a text
// item, block buffering and failed buffer writes. The scratch-unit sequences run on a
// file unit and on a memory unit, which must not differ.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "io/free_format_writer.h"
#include "io/io_helpers.h"
#include "support/fault_platform.h"

namespace {

using io::OpenRule;
using iotest::InTempDir;
using iotest::kind_name;
using iotest::kUnitKinds;
using iotest::outcome;
using iotest::read_trimmed;
using testing_support::FaultPlatform;

const std::string kItem80 = std::string(79, 'x') + "9";
const std::string kRecords80 = ' ' + std::string(79, 'x') + "\r\n 9\r\n";

// Runs the steps of `script` on unit 4, the file "TMP", and returns what they gave,
// separated by '|'. Steps, separated by blanks:
//   r       text-field read (80 columns, end-of-file branch): the line without its
//           trailing blanks, or <eof>
//   w:TEXT  free-format write of TEXT;  w80  of 79 letters x and a 9
//   b       rewind;  c  close;  o  open again under the existing-or-new rule
// The first run-time error is added as "F<number> <STATEMENT>(<file>)" and ends it.
std::string run_script(io::UnitTable& u, io::UnitKind kind, const std::string& script) {
  std::string trace;
  auto add = [&](const std::string& s) {
    if (!trace.empty()) trace += '|';
    trace += s;
  };
  io::Console console;
  std::istringstream steps(script);
  std::string step;
  while (steps >> step) {
    std::string result = outcome([&] {
      if (step == "r") {
        add(read_trimmed(u, 4));
      } else if (step.rfind("w:", 0) == 0) {
        io::write_text_item(u, console, 4, step.substr(2));
      } else if (step == "w80") {
        io::write_text_item(u, console, 4, kItem80);
      } else if (step == "b") {
        u.rewind(4);
      } else if (step == "c") {
        u.close(4);
      } else if (step == "o") {
        u.open(4, "TMP", OpenRule::existing_or_new, kind);
      } else {
        ADD_FAILURE() << "unknown step " << step;
      }
    });
    if (result != "ok") {
      add(result);
      break;
    }
  }
  return trace;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ScratchUnit, SameInMemoryAndOnFile) {
  // 30 lines of 41 bytes: the 27th ends at byte 1107, inside the second block.
  std::string lines30;
  for (int i = 1; i <= 30; ++i) lines30 += "LINE" + std::string(35, i < 10 ? '0' : '1') + std::to_string(i % 10) + "\n";
  const std::string lines27 = lines30.substr(0, 27 * 41);
  const std::string pair80 = ' ' + std::string(79, 'x') + "| 9";  // the reads of kRecords80
  std::string reads27;
  for (int i = 0; i < 27; ++i) reads27 += lines30.substr(static_cast<std::size_t>(i) * 41, 40) + "|";

  const struct {
    const char* what;
    std::optional<std::string> before;  // TMP before the open, or no file
    int refused;                        // access modes refused at open: 1 read-only, 2 write-only
    std::string script;
    std::string trace;
    std::string after;  // TMP after every unit is closed
  } cases[] = {
      {"created, written, reread", std::nullopt, 0, "w:AB b r r", " AB|<eof>", " AB\r\n"},
      {"write after a partial read cuts there", "L1\nL2\nL3\n", 0, "r w:X b r r r", "L1|L1| X|<eof>",
       "L1\n X\r\n"},
      {"rewind then write empties the file", "L1\nL2\n", 0, "b w:N b r r", " N|<eof>", " N\r\n"},
      {"write right after the open empties it", "OLD\n", 0, "w:A", "", " A\r\n"},
      {"open alone keeps the contents", "OLD\n", 0, "", "", "OLD\n"},
      {"reading keeps the contents", "OLD\n", 0, "r r", "OLD|<eof>", "OLD\n"},
      {"reread after a partial read", "L1\nL2\n", 0, "r b r r r", "L1|L1|L2|<eof>", "L1\nL2\n"},
      {"write at end of file", "L1\n", 0, "r r w:X", "L1|<eof>|F6405 WRITE(TMP)", "L1\n"},
      {"write after rewind at end of file", "L1\n", 0, "r r b w:X", "L1|<eof>", " X\r\n"},
      {"read after a write meets the end", std::nullopt, 0, "w:A r b r", "<eof>| A", " A\r\n"},
      {"writes follow each other", std::nullopt, 0, "w:A w:B b r r r", " A| B|<eof>", " A\r\n B\r\n"},
      {"after a last line without LF", "L1\nL2", 0, "r r w:X b r r r", "L1|L2|L1|L2 X|<eof>",
       "L1\nL2 X\r\n"},
      {"80 characters", "OLD\n", 0, "b w80 b r r r", ' ' + std::string(79, 'x') + "| 9|<eof>", kRecords80},
      {"the last pair only", "OLD\n", 0, "b w:1 b r b w80 b r r", " 1| " + std::string(79, 'x') + "| 9",
       kRecords80},
      {"cut inside the second block", lines30, 0, repeat("r ", 27) + "w:X b " + repeat("r ", 29),
       reads27 + reads27 + " X|<eof>", lines27 + " X\r\n"},
      {"more than a block", std::nullopt, 0, repeat("w80 ", 15) + "b r r c o " + repeat("r ", 31),
       repeat(pair80 + "|", 16) + "<eof>", repeat(kRecords80, 15)},
      {"close and open again", std::nullopt, 0, "w:A c o r r", " A|<eof>", " A\r\n"},
      {"close and open again after a read", "L1\nL2\n", 0, "r c o r", "L1|L1", "L1\nL2\n"},
      {"read-only file", "L1\n", 1, "r b w:X", "L1|F6421 WRITE(TMP)", "L1\n"},
      {"write-only file", "L1\n", 2, "b w:X b r", "F6500 READ(TMP)", " X\r\n"},
      {"write-only file read at once", "L1\n", 2, "r", "F6500 READ(TMP)", "L1\n"},
  };
  for (const auto& c : cases) {
    for (io::UnitKind kind : kUnitKinds) {
      SCOPED_TRACE(std::string(c.what) + ", " + kind_name(kind));
      InTempDir tmp;
      if (c.before) tmp.dir().write("TMP", *c.before);
      FaultPlatform fp;
      if (c.refused > 0) fp.fail(FaultPlatform::Op::open, 1, EACCES, c.refused);
      io::UnitTable u;
      u.open(4, "TMP", OpenRule::existing_or_new, kind);
      EXPECT_EQ(run_script(u, kind, c.script), c.trace);
      EXPECT_EQ(outcome([&] { u.close_all(); }), "ok");
      EXPECT_EQ(tmp.dir().read("TMP"), c.after);
    }
  }
}

TEST(FreeFormatWrite, TextItemRecords) {
  const struct {
    std::string item;
    std::string bytes;
  } cases[] = {
      {"", " \r\n"},
      {"A       .GST", " A       .GST\r\n"},
      {"  inner  and trailing  ", "   inner  and trailing  \r\n"},
      {std::string(78, 'a'), ' ' + std::string(78, 'a') + "\r\n"},
      {std::string(79, 'a'), ' ' + std::string(79, 'a') + "\r\n \r\n"},
      {kItem80, kRecords80},
      {std::string(79, ' ') + "9", ' ' + std::string(79, ' ') + "\r\n 9\r\n"},
      {std::string(79, 'a') + std::string(79, 'b'), ' ' + std::string(79, 'a') + "\r\n " + std::string(79, 'b') + "\r\n \r\n"},
      {std::string(79, 'a') + std::string(80, 'b'),
       ' ' + std::string(79, 'a') + "\r\n " + std::string(79, 'b') + "\r\n b\r\n"},
      // 15 records of 82 bytes: one crosses the end of the first 1024-byte block.
      {std::string(15 * 79, 'c'), repeat(' ' + std::string(79, 'c') + "\r\n", 15) + " \r\n"},
  };
  for (const auto& c : cases) {
    InTempDir tmp;
    io::UnitTable u;
    io::Console console;
    u.open(2, "OUT", OpenRule::new_file);
    io::write_text_item(u, console, 2, c.item);
    u.close(2);
    EXPECT_EQ(tmp.dir().read("OUT"), c.bytes) << "item of " << c.item.size();
  }
  InTempDir tmp;
  io::UnitTable u;
  io::Console console;
  u.open(2, "OUT", OpenRule::new_file);
  io::write_text_item(u, console, 2, kItem80);
  u.close(2);
  EXPECT_EQ(tmp.dir().read("OUT").size(), 86u);
}

TEST(FileOutput, WholeBlocksReachTheFileWhileWriting) {
  InTempDir tmp;
  io::UnitTable u;
  u.open(2, "R.RES", OpenRule::new_file);
  const std::string record(51, 'r');  // 53 bytes with CR LF
  std::string all;
  for (int i = 0; i < 19; ++i) {
    io::write_file_record(u, 2, record);
    all += record + "\r\n";
  }
  EXPECT_EQ(tmp.dir().read("R.RES"), "");  // 1007 bytes held back
  io::write_file_record(u, 2, "");
  all += "\r\n";
  EXPECT_EQ(tmp.dir().read("R.RES"), "");  // exactly 1009: still no full block
  for (int i = 0; i < 10; ++i) {
    io::write_file_record(u, 2, record);
    all += record + "\r\n";
  }
  EXPECT_EQ(tmp.dir().read("R.RES"), all.substr(0, 1024));  // 1539 bytes: one block out
  u.rewind(2);
  EXPECT_EQ(tmp.dir().read("R.RES"), all);
  EXPECT_EQ(iotest::read_line(u, 2, 51), record);
}

TEST(FileOutput, FailedBufferWrites) {
  // Where the buffer goes out: "fill" a full buffer during a write, "rewind", "close",
  // "read" (a read on a writing unit), "cut" the write transition of an existing file.
  const struct {
    const char* where;
    int error;
    std::string result;
  } cases[] = {
      {"fill", ENOSPC, "F6422 WRITE(R.RES)"},  {"fill", EDQUOT, "F6422 WRITE(R.RES)"},
      {"fill", EFBIG, "F6422 WRITE(R.RES)"},   {"fill", EACCES, "F6421 WRITE(R.RES)"},
      {"fill", EPERM, "F6421 WRITE(R.RES)"},   {"fill", EAGAIN, "F6421 WRITE(R.RES)"},
      {"fill", EBADF, "F6421 WRITE(R.RES)"},   {"fill", EROFS, "F6421 WRITE(R.RES)"},
      {"fill", EINVAL, "F6421 WRITE(R.RES)"},  {"fill", EIO, "F6423 WRITE(R.RES)"},
      {"rewind", ENOSPC, "F6422 REWIND(R.RES)"}, {"rewind", EACCES, "F6421 REWIND(R.RES)"},
      {"close", ENOSPC, "F6422 CLOSE(R.RES)"}, {"close", EIO, "F6423 CLOSE(R.RES)"},
      {"read", ENOSPC, "F6422 READ(R.RES)"},   {"cut", EROFS, "F6421 WRITE(R.RES)"},
      {"cut", EIO, "F6423 WRITE(R.RES)"},
  };
  for (const auto& c : cases) {
    InTempDir tmp;
    if (std::string(c.where) == "cut") tmp.dir().write("R.RES", "OLD\n");
    FaultPlatform fp;
    io::UnitTable u;
    u.open(2, "R.RES", std::string(c.where) == "cut" ? OpenRule::existing : OpenRule::new_file);
    fp.fail(std::string(c.where) == "cut" ? FaultPlatform::Op::truncate : FaultPlatform::Op::write, 1, c.error);
    const std::string where = c.where;
    const std::string result = outcome([&] {
      io::write_file_record(u, 2, "FIRST");
      if (where == "fill")
        for (int i = 0; i < 200; ++i) io::write_file_record(u, 2, "0123456789");
      if (where == "rewind") u.rewind(2);
      if (where == "close") u.close(2);
      if (where == "read") iotest::read_line(u, 2);
    });
    EXPECT_EQ(result, c.result) << c.where << " errno " << c.error;
  }
}

TEST(FileOutput, FailedBlockWriteLeavesOnlyWholeRecords) {
  InTempDir tmp;
  FaultPlatform fp;
  io::UnitTable u;
  u.open(2, "R.RES", OpenRule::new_file);
  const std::string record(51, 'r');
  std::string all;
  for (int i = 0; i < 20; ++i) {  // 1060 bytes: one block goes out, 19 whole records
    io::write_file_record(u, 2, record);
    all += record + "\r\n";
  }
  EXPECT_EQ(tmp.dir().read("R.RES"), all.substr(0, 1024));
  fp.fail(FaultPlatform::Op::write, 1, ENOSPC);
  EXPECT_EQ(outcome([&] {
              for (int i = 0; i < 20; ++i) io::write_file_record(u, 2, record);
            }),
            "F6422 WRITE(R.RES)");
  u.close_all();
  EXPECT_EQ(tmp.dir().read("R.RES"), all.substr(0, 19 * 53));
}

}  // namespace
