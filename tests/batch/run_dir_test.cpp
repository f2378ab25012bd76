// A run directory is laid out only from files that can be read: a table file that the
// data directory has but that cannot be read fails the preparation at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "batch/run_dir.h"
#include "support/fault_platform.h"
#include "tools/failure.h"

namespace {

namespace fs = std::filesystem;

TEST(RunDir, ATableFileThatCannotBeReadFailsThePreparation) {
  const fs::path root = fs::path(::testing::TempDir()) / "run-dir-tables";
  fs::remove_all(root);
  fs::create_directories(root / "data");
  std::ofstream(root / "data" / "A.GST") << "table\n";
  std::ofstream(root / "control.DAT") << "R\n100 20\nA\nMISSING\n";
  const batch::Manifest m{"drevok", root / "data", "/bin/true", {{"control.DAT", root / "control.DAT"}}};
  struct Case {
    int error;           // the errno of opening A.GST, or 0
    std::string failure; // "" when the preparation succeeds
  };
  const Case cases[] = {
      {0, ""},
      {EACCES, "cannot read the table file: Permission denied"},
      {EIO, "cannot read the table file: Input/output error"},
  };
  for (const Case& c : cases) {
    testing_support::FaultPlatform fp;
    // Opens: the control file, its copy in the run directory, then A.GST.
    if (c.error) fp.fail(testing_support::FaultPlatform::Op::open, 3, c.error);
    try {
      batch::prepare_run_dir(m, m.controls[0], root / "out", 1);
      EXPECT_EQ(c.failure, "") << c.error;
      EXPECT_TRUE(fs::is_symlink(root / "out" / "00001" / "A.GST"));
      EXPECT_FALSE(fs::exists(root / "out" / "00001" / "MISSING.GST"));
    } catch (const tools::Failure& f) {
      EXPECT_EQ(f.file, (root / "data" / "A.GST").string());
      EXPECT_EQ(f.what, c.failure) << c.error;
    }
  }
}

}  // namespace
