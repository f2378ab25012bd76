// A file read by line through the platform: lines across block boundaries and longer
// than a block come whole, and a failure names the file and the line it concerns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/fault_platform.h"
#include "support/program_run.h"
#include "tools/failure.h"
#include "tools/input_file.h"

namespace {

using testing_support::TempDir;

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  tools::InputFile in(path);
  for (std::string_view line; in.next_line(line);) {
    EXPECT_EQ(in.line_number(), static_cast<long>(lines.size()) + 1);
    lines.emplace_back(line);
  }
  return lines;
}

TEST(InputFile, LinesComeWholeWhateverTheBlocks) {
  std::vector<std::string> lines;
  for (int i = 0; i < 9000; ++i) lines.push_back("line " + std::to_string(i));  // past the first block
  lines.push_back(std::string(200000, 'L'));                                     // longer than a block
  lines.push_back("");
  lines.push_back("last, without LF");
  std::string text;
  for (const std::string& l : lines) text += l + (l.size() % 2 ? "\r\n" : "\n");
  text.pop_back();
  if (text.back() == '\r') text.pop_back();
  TempDir dir;
  dir.write("f.txt", text);
  EXPECT_EQ(read_lines((dir.path() / "f.txt").string()), lines);
  dir.write("empty.txt", "");
  EXPECT_TRUE(read_lines((dir.path() / "empty.txt").string()).empty());
}

TEST(InputFile, FailuresNameTheFileAndTheLine) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i) + "\n";
  dir.write("f.txt", text);
  const std::string path = (dir.path() / "f.txt").string();
  // The second read fails: the line after the last whole line of the first block.
  const long line = static_cast<long>(std::count(text.begin(), text.begin() + 65536, '\n')) + 1;
  struct Case {
    std::string path;
    testing_support::FaultPlatform::Op op;
    long line;
    std::string what;
  };
  const Case cases[] = {
      {path, testing_support::FaultPlatform::Op::read, line, "cannot read: Input/output error"},
      {(dir.path() / "none.txt").string(), testing_support::FaultPlatform::Op::seek, 0,
       "cannot open: No such file or directory"},
      {dir.path().string(), testing_support::FaultPlatform::Op::seek, 0, "cannot read: it is a directory"},
  };
  for (const Case& c : cases) {
    testing_support::FaultPlatform fp;
    fp.fail(c.op, 2, EIO);
    try {
      read_lines(c.path);
      ADD_FAILURE() << c.path;
    } catch (const tools::Failure& f) {
      EXPECT_EQ(f.file, c.path);
      EXPECT_EQ(f.line, c.line);
      EXPECT_EQ(f.what, c.what);
    }
  }
}

}  // namespace
