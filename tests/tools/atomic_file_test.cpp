// An output file replaced only as a whole: a failure at any step leaves the old file and
// no temporary file; two writers of one file never meet on a temporary name.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "support/fault_platform.h"
#include "support/program_run.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"

namespace {

using testing_support::FaultPlatform;
using testing_support::TempDir;

using Files = std::map<std::string, std::string>;
const Files kOld = {{"out.txt", "old"}}, kNew = {{"out.txt", "new bytes"}};

TEST(AtomicFile, AFailureAtAnyStepLeavesTheOldFile) {
  struct Case {
    FaultPlatform::Op op;  // the call that fails, the first time
    int error;
    bool durable;
    std::string failure;  // "" when the file is replaced
  };
  const Case cases[] = {
      {FaultPlatform::Op::open, ENOSPC, true, "cannot write: No space left on device"},
      {FaultPlatform::Op::write, ENOSPC, true, "cannot write: No space left on device"},
      {FaultPlatform::Op::sync, EIO, true, "cannot write: Input/output error"},
      {FaultPlatform::Op::sync, EIO, false, ""},  // not flushed: no sync to fail
      {FaultPlatform::Op::close, EIO, true, "cannot write: Input/output error"},
      {FaultPlatform::Op::rename, EACCES, true, "cannot write: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    TempDir dir;
    dir.write("out.txt", "old");
    const std::string path = (dir.path() / "out.txt").string();
    std::string failure;
    {
      FaultPlatform fp;
      fp.fail(c.op, 1, c.error);
      try {
        tools::write_file_atomically(path, "new bytes", c.durable);
      } catch (const tools::Failure& f) {
        EXPECT_EQ(f.file, path);
        failure = f.what;
      }
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(dir.files(), c.failure.empty() ? kNew : kOld);
  }
}

TEST(AtomicFile, WithoutACommitNothingChanges) {
  TempDir dir;
  dir.write("out.txt", "old");
  {
    tools::AtomicFile file((dir.path() / "out.txt").string());
    file.append(std::string(100000, 'x'));  // beyond the buffer: bytes reach the temporary file
  }
  EXPECT_EQ(dir.files(), kOld);
}

TEST(AtomicFile, TwoWritersOfOneFileEachWriteTheirOwn) {
  TempDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  tools::AtomicFile first(path), second(path);
  first.append("first");
  second.append("second");
  EXPECT_EQ(dir.files().size(), 2u);  // two temporary files
  second.commit();
  first.commit();
  EXPECT_EQ(dir.files(), (Files{{"out.txt", "first"}}));
}

}  // namespace
