// The platform the companion tools read users' files on: bytes handed out up to each
// line end, lines counted per path, the scratch file and held texts only in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "tools/line_tracking_platform.h"

namespace {

using testing_support::TempDir;

constexpr const char* kScratch = "line-tracking-test-scratch";

struct Read {
  std::string bytes;
  long line;  // line_of after the read
};

// Every read of the open handle until end of file, n bytes asked each time.
std::vector<Read> read_all(tools::LineTrackingPlatform& p, int h, const std::string& path, std::size_t n) {
  std::vector<Read> reads;
  std::vector<char> buf(n);
  for (;;) {
    std::int64_t k = p.read(h, buf.data(), n);
    EXPECT_GE(k, 0);
    if (k <= 0) return reads;
    reads.push_back({std::string(buf.data(), static_cast<std::size_t>(k)), p.line_of(path)});
  }
}

std::string dump(const std::vector<Read>& reads) {
  std::string s;
  for (const Read& r : reads) s += "[" + r.bytes + "]" + std::to_string(r.line);
  return s;
}

TEST(LineTrackingPlatform, FilesOnDiskAndHeldTextsAreHandedOutByLine) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string reads;  // each read's bytes, then line_of after it
  };
  const Case cases[] = {
      {"A\r\nBB\nC", 64, "[A\r\n]1[BB\n]2[C]3"},  // a last line without LF
      {"", 64, ""},
      {"ABCDE\nF\n", 2, "[AB]1[CD]1[E\n]1[F\n]2"},  // a line longer than the read
      {"\n\n", 64, "[\n]1[\n]2"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    dir.write("T.GST", c.text);
    const std::string disk = (dir.path() / "T.GST").string();
    tools::LineTrackingPlatform p(io::posix_platform(), kScratch);
    p.hold("HELD.DAT", c.text);
    for (const std::string& path : {disk, std::string("HELD.DAT")}) {
      EXPECT_TRUE(p.exists(path));
      int h = p.open_existing(path, io::Access::read_only);
      ASSERT_GE(h, 0);
      EXPECT_EQ(p.line_of(path), 0);
      EXPECT_EQ(dump(read_all(p, h, path, c.n)), c.reads) << path;
      EXPECT_EQ(p.close(h), 0);
    }
  }
}

TEST(LineTrackingPlatform, LinesAcrossBlocksArriveWholeAndCounted) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "  row " + std::to_string(i) + "\r\n";
  text += std::string(70000, 'x');  // a last line longer than a block, without LF
  TempDir dir;
  dir.write("BIG.GST", text);
  const std::string path = (dir.path() / "BIG.GST").string();
  tools::LineTrackingPlatform p(io::posix_platform(), kScratch);
  int h = p.open_existing(path, io::Access::read_only);
  ASSERT_GE(h, 0);
  std::string joined;
  for (const Read& r : read_all(p, h, path, 65536)) {
    const std::size_t lf = r.bytes.find('\n');
    ASSERT_TRUE(lf == std::string::npos || lf + 1 == r.bytes.size()) << "a read runs past a line end";
    joined += r.bytes;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(p.line_of(path), 12001);
  p.close(h);
}

TEST(LineTrackingPlatform, CountsPerPathAndRestartsAtTheStart) {
  tools::LineTrackingPlatform p(io::posix_platform(), kScratch);
  p.hold("A", "1\n2\n3\n");
  p.hold("B", "1\n2\n");
  int a = p.open_existing("A", io::Access::read_only);
  int b = p.open_existing("B", io::Access::read_only);
  char buf[64];
  p.read(a, buf, sizeof buf);
  p.read(a, buf, sizeof buf);
  p.read(b, buf, sizeof buf);
  EXPECT_EQ(p.line_of("A"), 2);
  EXPECT_EQ(p.line_of("B"), 1);
  EXPECT_EQ(p.line_of("C"), 0);
  EXPECT_EQ(p.seek(a, 3), -EINVAL);  // read from the start only
  ASSERT_EQ(p.seek(a, 0), 0);
  ASSERT_EQ(p.read(a, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "1\n");
  EXPECT_EQ(p.line_of("A"), 1);
  p.close(a);
  p.close(b);
}

// A layer that counts only its held file leaves the others to be read in blocks.
class HeldOnly final : public tools::LineTrackingPlatform {
 public:
  HeldOnly() : LineTrackingPlatform(io::posix_platform(), kScratch) { hold("HELD.DAT", "1\n2\n"); }

 private:
  bool tracks(const std::string& path) const override { return path == "HELD.DAT"; }
};

TEST(LineTrackingPlatform, ALayerChoosesTheFilesTracked) {
  TempDir dir;
  dir.write("T.GST", "1\n2\n");
  const std::string disk = (dir.path() / "T.GST").string();
  HeldOnly p;
  for (const std::string& path : {disk, std::string("HELD.DAT")}) {
    int h = p.open_existing(path, io::Access::read_only);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dump(read_all(p, h, path, 64)), path == disk ? "[1\n2\n]0" : "[1\n]1[2\n]2") << path;
    p.close(h);
  }
}

TEST(LineTrackingPlatform, ScratchFileLivesInMemoryOnly) {
  TempDir dir;
  std::optional<testing_support::InDirectory> in(dir.path());
  tools::LineTrackingPlatform p(io::posix_platform(), kScratch);
  p.hold("HELD.DAT", "text\n");
  EXPECT_FALSE(p.exists(kScratch));
  EXPECT_EQ(p.open_existing(kScratch, io::Access::read_write), -ENOENT);
  EXPECT_EQ(p.create_new(kScratch, io::Access::read_only), -EACCES);
  EXPECT_EQ(p.create_new("HELD.DAT", io::Access::read_write), -EEXIST);
  int h = p.create_new(kScratch, io::Access::read_write);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(p.is_directory(h));
  ASSERT_EQ(p.write(h, "X 1\r\nY\r\n", 8), 0);
  ASSERT_EQ(p.truncate(h, 5), 0);
  ASSERT_EQ(p.seek(h, 0), 0);
  char buf[16];
  ASSERT_EQ(p.read(h, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "X 1\r\n");
  EXPECT_EQ(p.line_of(kScratch), 0);  // the scratch file is not counted
  int again = p.create_new(kScratch, io::Access::read_write);
  ASSERT_GE(again, 0);
  EXPECT_EQ(p.read(again, buf, sizeof buf), 0);  // each creation starts empty
  p.close(h);
  p.close(again);
  in.reset();
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
