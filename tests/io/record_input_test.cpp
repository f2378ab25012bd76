// Records, line ends, text-field reads and end of file, on real files. Every case runs
// on a file unit and on a memory unit.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/free_format_reader.h"
#include "io/free_format_writer.h"
#include "io/io_helpers.h"
#include "support/fault_platform.h"

namespace {

using io::OpenRule;
using iotest::InTempDir;
using iotest::kind_name;
using iotest::kUnitKinds;
using iotest::outcome;
using iotest::read_line;
using testing_support::FaultPlatform;

std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

TEST(RecordInput, LineEndsAndTextFields) {
  const std::string a1023(1023, 'a');
  const struct {
    std::string bytes;
    std::size_t width;
    std::vector<std::string> fields;  // successive reads, unpadded; "<eof>" last
  } cases[] = {
      {"ABCDEFGHIJ\nAB\n", 8, {"ABCDEFGH", "AB", "<eof>"}},
      {"A\r\nB\n", 8, {"A", "B", "<eof>"}},
      {"A\rXYZ\nB\n", 8, {"A", "B", "<eof>"}},       // a bare CR hides the rest of its line
      {"A\rB\rC\nD\n", 8, {"A", "D", "<eof>"}},
      {"A\nB", 8, {"A", "B", "<eof>"}},              // last line without LF
      {"A\nB\r", 8, {"A", "B", "<eof>"}},
      {"", 8, {"<eof>"}},
      {"A\r\n\x1a", 8, {"A", "\x1a", "<eof>"}},      // 1A after the last line end is a line
      {"A\tB\n", 8, {"A\tB", "<eof>"}},              // a tab is an ordinary character
      {"\n\r\n   \n", 8, {"", "", "", "<eof>"}},
      {"\r", 8, {"", "<eof>"}},
      {"12345678\n", 8, {"12345678", "<eof>"}},
      {std::string(1500, 'x') + "\nNEXT\n", 80, {std::string(80, 'x'), "NEXT", "<eof>"}},
      {a1023 + "\r\nB\n", 8, {"aaaaaaaa", "B", "<eof>"}},  // CR and LF in different blocks
      {a1023 + "\n\nC", 8, {"aaaaaaaa", "", "C", "<eof>"}},
      {std::string(2047, 'y') + "\rz\nD", 80, {std::string(80, 'y'), "D", "<eof>"}},
  };
  for (io::UnitKind kind : kUnitKinds) {
    for (const auto& c : cases) {
      InTempDir tmp;
      tmp.dir().write("IN.DAT", c.bytes);
      io::UnitTable u;
      u.open(4, "IN.DAT", OpenRule::existing_or_new, kind);
      for (std::size_t i = 0; i < c.fields.size(); ++i) {
        std::string want = c.fields[i] == "<eof>" ? c.fields[i] : pad(c.fields[i], c.width);
        EXPECT_EQ(read_line(u, 4, c.width), want)
            << "read " << i + 1 << " of \"" << c.bytes.substr(0, 40) << "\", " << kind_name(kind);
      }
      u.close_all();
      EXPECT_EQ(tmp.dir().read("IN.DAT"), c.bytes) << "reading changed the file";
    }
  }
}

TEST(RecordInput, EndOfFile) {
  for (io::UnitKind kind : kUnitKinds) {
    SCOPED_TRACE(kind_name(kind));
    InTempDir tmp;
    tmp.dir().write("F.DAT", "L1\n");
    tmp.dir().write("E.DAT", "");
    FaultPlatform fp;
    io::UnitTable u;
    u.open(4, "F.DAT", OpenRule::existing_or_new, kind);
    EXPECT_EQ(read_line(u, 4, 2), "L1");

    // With a branch: -1, the field untouched; again -1 without going to the file.
    std::string field = "keep";
    EXPECT_EQ(io::read_text_field(u, 4, field, true), -1);
    EXPECT_EQ(field, "keep");
    EXPECT_TRUE(u.at(4).at_eof());
    const int reads = fp.calls(FaultPlatform::Op::read);
    EXPECT_EQ(io::read_text_field(u, 4, field, true), -1);
    float a = 1.0f;
    float* vars[] = {&a};
    EXPECT_EQ(io::read_free_format(u, 4, vars, true), -1);
    EXPECT_EQ(fp.calls(FaultPlatform::Op::read), reads);
    EXPECT_EQ(field, "keep");

    // Without a branch, at a set end-of-file state: 6405 for reads and for a write.
    EXPECT_EQ(outcome([&] { io::read_text_field(u, 4, field, false); }), "F6405 READ(F.DAT)");
    EXPECT_EQ(outcome([&] { io::read_free_format(u, 4, vars, false); }), "F6405 READ(F.DAT)");
    io::Console console;
    EXPECT_EQ(outcome([&] { io::write_text_item(u, console, 4, "X"); }), "F6405 WRITE(F.DAT)");

    // Rewind clears the state.
    u.rewind(4);
    EXPECT_FALSE(u.at(4).at_eof());
    EXPECT_EQ(read_line(u, 4, 2), "L1");

    // End of file met by a read without a branch: 6501, and after it 6405.
    u.open(4, "E.DAT", OpenRule::existing_or_new, kind);
    EXPECT_FALSE(u.at(4).at_eof());  // a unit opened anew starts without the state
    EXPECT_EQ(outcome([&] { io::read_text_field(u, 4, field, false); }), "F6501 READ(E.DAT)");
    EXPECT_EQ(outcome([&] { io::read_text_field(u, 4, field, false); }), "F6405 READ(E.DAT)");
    EXPECT_EQ(field, "keep");
    u.close_all();
    EXPECT_EQ(tmp.dir().read("F.DAT"), "L1\n");
    EXPECT_EQ(tmp.dir().read("E.DAT"), "");
  }
}

TEST(RecordInput, FailedBlockReadIs6500) {
  for (io::UnitKind kind : kUnitKinds) {
    InTempDir tmp;
    tmp.dir().write("F.DAT", "L1\n");
    FaultPlatform fp;
    io::UnitTable u;
    u.open(4, "F.DAT", OpenRule::existing, kind);
    fp.fail(FaultPlatform::Op::read, 1, EIO);
    EXPECT_EQ(outcome([&] { read_line(u, 4); }), "F6500 READ(F.DAT)") << kind_name(kind);
    float a = 0.0f;
    float* vars[] = {&a};
    fp.fail(FaultPlatform::Op::read, 1, EIO);
    EXPECT_EQ(outcome([&] { io::read_free_format(u, 4, vars, true); }), "F6500 READ(F.DAT)") << kind_name(kind);
  }
}

}  // namespace
