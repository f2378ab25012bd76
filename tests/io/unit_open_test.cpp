// Open, close and the unit table on real files in a temporary directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "io/file_name.h"
#include "io/free_format_writer.h"
#include "io/io_helpers.h"
#include "io/unit_table.h"
#include "support/fault_platform.h"

namespace {

using io::OpenRule;
using iotest::InTempDir;
using iotest::outcome;
using iotest::read_trimmed;
using testing_support::FaultPlatform;

void write_line(io::UnitTable& u, int unit, std::string_view text) {
  io::Console console;
  io::write_text_item(u, console, unit, text);
}

TEST(UnitOpen, Rules) {
  const struct {
    const char* name;
    std::optional<std::string> before;  // file content before the open, or no file
    OpenRule rule;
    std::string result;  // outcome of the open
    std::string after;   // the file after the units are closed
  } cases[] = {
      {"X.DAT", std::nullopt, OpenRule::existing, "F6416 OPEN(X.DAT)", "<missing>"},
      {"NO/X.DAT", std::nullopt, OpenRule::existing, "F6416 OPEN(NO/X.DAT)", "<missing>"},
      {"X.DAT", "OLD\n", OpenRule::existing, "ok", "OLD\n"},
      {"X.DAT", "OLD\n", OpenRule::new_file, "F6415 OPEN(X.DAT)", "OLD\n"},
      {"X.DAT", std::nullopt, OpenRule::new_file, "ok", ""},
      {"X.DAT", "OLD\n", OpenRule::existing_or_new, "ok", "OLD\n"},
      {"X.DAT", std::nullopt, OpenRule::existing_or_new, "ok", ""},
  };
  for (const auto& c : cases) {
    InTempDir tmp;
    if (c.before) tmp.dir().write("X.DAT", *c.before);
    io::UnitTable u;
    EXPECT_EQ(outcome([&] { u.open(3, c.name, c.rule); }), c.result) << c.name << " " << c.before.value_or("-");
    u.close_all();
    EXPECT_EQ(tmp.dir().read("X.DAT"), c.after) << c.name << " " << c.before.value_or("-");
  }
}

TEST(UnitOpen, StateAfterOpen) {
  // An opened existing file is read from its start; a created one is writing, so its
  // first write does not cut anything and its records simply follow each other.
  InTempDir tmp;
  tmp.dir().write("OLD.DAT", "L1\nL2\n");
  io::UnitTable u;
  u.open(1, "OLD.DAT", OpenRule::existing_or_new);
  u.open(2, "NEW.DAT", OpenRule::existing_or_new);
  EXPECT_EQ(read_trimmed(u, 1), "L1");
  EXPECT_FALSE(u.at(1).writing());
  EXPECT_TRUE(u.at(2).writing());
  write_line(u, 2, "A");
  write_line(u, 2, "B");
  u.close_all();
  EXPECT_EQ(tmp.dir().read("OLD.DAT"), "L1\nL2\n");
  EXPECT_EQ(tmp.dir().read("NEW.DAT"), " A\r\n B\r\n");
}

TEST(UnitOpen, NamesAreTrimmedBeforeUseAndReport) {
  const struct {
    std::string given;
    std::string used;  // the file created, the unit's name and the name reported
  } cases[] = {
      {"  TMP  ", "TMP"},
      {"AB      .GST", "AB.GST"},
      {"A B     .GST", "A B.GST"},
      {"  C   .RES   ", "C.RES"},
      {"NOEXT   ", "NOEXT"},
      {std::string(255, ' ') + "ABCDEFGHIJ", "ABCDE"},  // cut to 260 before the trim
  };
  for (const auto& c : cases) {
    InTempDir tmp;
    io::UnitTable u;
    EXPECT_EQ(outcome([&] { u.open(1, c.given, OpenRule::existing); }), "F6416 OPEN(" + c.used + ")") << c.given;
    u.open(2, c.given, OpenRule::new_file);
    EXPECT_EQ(u.at(2).name(), c.used);
    EXPECT_TRUE(tmp.dir().exists(c.used)) << c.given;
    EXPECT_EQ(tmp.dir().files().size(), 1u) << c.given;
  }
  // Only the point of the file's own extension counts, not one in a directory name.
  InTempDir tmp;
  std::filesystem::create_directory("D  .X");
  io::UnitTable u;
  u.open(2, " D  .X/F  .RES ", OpenRule::new_file);
  EXPECT_EQ(u.at(2).name(), "D  .X/F.RES");
  EXPECT_TRUE(tmp.dir().exists("D  .X/F.RES"));
  EXPECT_EQ(outcome([&] { u.open(3, "D  .X/NOEXT", OpenRule::existing); }), "F6416 OPEN(D  .X/NOEXT)");
}

TEST(UnitOpen, OnlyTheFirst260CharactersCount) {
  // 300 letters become a 260-letter name, which the file system refuses as too long.
  InTempDir tmp;
  io::UnitTable u;
  EXPECT_EQ(outcome([&] { u.open(1, std::string(300, 'N'), OpenRule::new_file); }),
            "F6412 OPEN(" + std::string(260, 'N') + ")");
}

TEST(UnitOpen, DirectoryIsAccessDenied) {
  InTempDir tmp;
  std::filesystem::create_directory("SUB");
  for (OpenRule rule : {OpenRule::existing, OpenRule::existing_or_new}) {
    io::UnitTable u;
    EXPECT_EQ(outcome([&] { u.open(3, "SUB", rule); }), "F6414 OPEN(SUB)");
    EXPECT_EQ(u.find(3), nullptr);
  }
}

TEST(UnitOpen, ReadOnlyDirectoryRefusesANewFile) {
  InTempDir tmp;
  std::filesystem::create_directory("RO");
  ASSERT_EQ(::chmod("RO", 0555), 0);
  FaultPlatform fp;
  // The super-user may create files anywhere; give it what everyone else gets.
  if (::geteuid() == 0) fp.fail(FaultPlatform::Op::open, 1, EACCES, 3);
  io::UnitTable u;
  EXPECT_EQ(outcome([&] { u.open(2, "RO/R.RES", OpenRule::new_file); }), "F6414 OPEN(RO/R.RES)");
  EXPECT_FALSE(tmp.dir().exists("RO/R.RES"));
}

TEST(UnitOpen, ReadOnlyFileIsOpenedReadOnlyAndReadable) {
  InTempDir tmp;
  tmp.dir().write("RO.DAT", "L1\nL2\n");
  ASSERT_EQ(::chmod("RO.DAT", 0444), 0);
  FaultPlatform fp;
  // The read-write attempt is refused (for the super-user too); read-only succeeds.
  fp.fail(FaultPlatform::Op::open, 1, EACCES);
  io::UnitTable u;
  u.open(1, "RO.DAT", OpenRule::existing);
  EXPECT_EQ(fp.calls(FaultPlatform::Op::open), 2);
  EXPECT_EQ(read_trimmed(u, 1), "L1");
  EXPECT_EQ(read_trimmed(u, 1), "L2");
  EXPECT_EQ(read_trimmed(u, 1), "<eof>");
  u.rewind(1);
  EXPECT_EQ(outcome([&] { write_line(u, 1, "X"); }), "F6421 WRITE(RO.DAT)");
  u.close_all();
  EXPECT_EQ(tmp.dir().read("RO.DAT"), "L1\nL2\n");
}

TEST(UnitOpen, FailureCausesAndFallback) {
  // errno of the read-write, read-only and write-only attempts; the last one decides.
  const struct {
    int e1, e2, e3;
    int number;
  } cases[] = {
      {ENOENT, ENOENT, ENOENT, 6416}, {ENOTDIR, ENOTDIR, ENOTDIR, 6416},
      {EACCES, EACCES, EACCES, 6414}, {EPERM, EPERM, EPERM, 6414},
      {EROFS, EROFS, EROFS, 6414},    {EMFILE, EMFILE, EMFILE, 6417},
      {ENFILE, ENFILE, ENFILE, 6417}, {ENOSPC, ENOSPC, ENOSPC, 6422},
      {EINVAL, EINVAL, EINVAL, 6412}, {ENAMETOOLONG, ENAMETOOLONG, ENAMETOOLONG, 6412},
      {EIO, EIO, EIO, 6412},          {EACCES, EACCES, EMFILE, 6417},
      {EMFILE, EACCES, ENOSPC, 6422},
  };
  for (const auto& c : cases) {
    for (OpenRule rule : {OpenRule::existing, OpenRule::new_file}) {
      InTempDir tmp;
      if (rule == OpenRule::existing) tmp.dir().write("F.DAT", "L1\n");
      FaultPlatform fp;
      fp.fail(FaultPlatform::Op::open, 1, c.e1);
      fp.fail(FaultPlatform::Op::open, 2, c.e2);
      fp.fail(FaultPlatform::Op::open, 3, c.e3);
      io::UnitTable u;
      EXPECT_EQ(outcome([&] { u.open(1, "F.DAT", rule); }), 'F' + std::to_string(c.number) + " OPEN(F.DAT)")
          << c.e1 << " " << c.e2 << " " << c.e3;
      EXPECT_EQ(u.find(1), nullptr);
    }
  }
}

TEST(UnitOpen, NoFileHandleLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime opens descriptors of its own while it checks calls";
#endif
  InTempDir tmp;
  tmp.dir().write("F.DAT", "L1\n");
  io::UnitTable u;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // The lowest free descriptor becomes the limit: no further file can be opened.
  const int probe = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::string result = outcome([&] { u.open(1, "F.DAT", OpenRule::existing); });
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(result, "F6417 OPEN(F.DAT)");
}

TEST(UnitOpen, FileAlreadyOnAnotherUnit) {
  InTempDir tmp;
  tmp.dir().write("A.GST", "L1\nL2\n");
  std::filesystem::create_directory("SUB");
  for (const char* second : {"A.GST", "a.gst", "./A.GST", "SUB/../a.Gst", "  A  .GST"}) {
    io::UnitTable u;
    u.open(1, "A.GST", OpenRule::existing);
    EXPECT_EQ(read_trimmed(u, 1), "L1");
    std::string trimmed = io::trim_file_name(second);
    EXPECT_EQ(outcome([&] { u.open(3, second, OpenRule::existing); }), "F6413 OPEN(" + trimmed + ")") << second;
    EXPECT_EQ(u.find(3), nullptr);
    EXPECT_EQ(read_trimmed(u, 1), "L2") << "unit 1 disturbed by " << second;
  }
}

TEST(UnitOpen, SameNameOnTheSameUnitDoesNothing) {
  InTempDir tmp;
  tmp.dir().write("A.GST", "L1\nL2\n");
  io::UnitTable u;
  u.open(3, "A.GST", OpenRule::existing);
  EXPECT_EQ(read_trimmed(u, 3), "L1");
  u.open(3, "a.gst", OpenRule::existing);
  EXPECT_EQ(read_trimmed(u, 3), "L2");  // the position is kept
  EXPECT_EQ(read_trimmed(u, 3), "<eof>");
  u.open(3, " A.gsT ", OpenRule::new_file);  // not even the rule is looked at
  EXPECT_EQ(read_trimmed(u, 3), "<eof>");    // nor the end-of-file state cleared
  std::string field(8, '?');
  EXPECT_EQ(outcome([&] { io::read_text_field(u, 3, field, false); }), "F6405 READ(A.GST)");
}

TEST(UnitOpen, AnotherNameClosesTheOldFileFirst) {
  InTempDir tmp;
  tmp.dir().write("A.GST", "A1\nA2\n");
  tmp.dir().write("B.GST", "B1\nB2\n");
  io::UnitTable u;
  u.open(3, "A.GST", OpenRule::existing);
  EXPECT_EQ(read_trimmed(u, 3), "A1");
  u.open(3, "B.GST", OpenRule::existing);
  EXPECT_EQ(u.at(3).name(), "B.GST");
  EXPECT_EQ(read_trimmed(u, 3), "B1");  // the new file from its start
  u.open(3, "A.GST", OpenRule::existing);
  EXPECT_EQ(read_trimmed(u, 3), "A1");  // the old one is read again from its start

  // A unit that was writing has its records written at that close; the file is kept.
  u.open(2, "R1.RES", OpenRule::new_file);
  write_line(u, 2, "LINE");
  EXPECT_EQ(tmp.dir().read("R1.RES"), "");
  u.open(2, "R2.RES", OpenRule::new_file);
  EXPECT_EQ(tmp.dir().read("R1.RES"), " LINE\r\n");
  EXPECT_EQ(tmp.dir().read("R2.RES"), "");
  EXPECT_EQ(tmp.dir().read("A.GST"), "A1\nA2\n");
}

TEST(UnitOpen, SixtyThreeConnectionsAtATime) {
  InTempDir tmp;
  io::UnitTable u;
  for (int unit = 1; unit <= 63; ++unit) u.open(unit, 'F' + std::to_string(unit), OpenRule::new_file);
  EXPECT_EQ(outcome([&] { u.open(64, "F64", OpenRule::new_file); }), "F6418 OPEN(F64)");
  EXPECT_FALSE(tmp.dir().exists("F64"));
  // Re-opening a connected unit on another name frees its entry first.
  EXPECT_EQ(outcome([&] { u.open(63, "G63", OpenRule::new_file); }), "ok");
  u.close(5);
  EXPECT_EQ(outcome([&] { u.open(64, "F64", OpenRule::new_file); }), "ok");
  EXPECT_EQ(outcome([&] { u.open(65, "F65", OpenRule::new_file); }), "F6418 OPEN(F65)");
}

TEST(UnitOpen, CloseAndRewindOfAnUnconnectedUnitDoNothing) {
  InTempDir tmp;
  io::UnitTable u;
  EXPECT_EQ(outcome([&] { u.close(3); }), "ok");
  EXPECT_EQ(outcome([&] { u.rewind(3); }), "ok");
  u.open(3, "A.DAT", OpenRule::new_file);
  u.close(3);
  EXPECT_EQ(outcome([&] { u.close(3); }), "ok");
  EXPECT_EQ(u.find(3), nullptr);
  EXPECT_TRUE(tmp.dir().exists("A.DAT"));
  EXPECT_EQ(outcome([&] { u.rewind(io::kConsole); }), "F6403 REWIND(CON)");
}

}  // namespace
