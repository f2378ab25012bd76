// Standard streams that are closed when a program starts: no file may take their
// descriptors, and a console that cannot be written ends the run with one report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/program_run.h"
#include "support/table_text.h"

namespace {

using testing_support::kNineLines;
using testing_support::lines;
using testing_support::TempDir;

const std::string kControl = lines({"R", "30.0 3.0", "A"});

TEST(StandardStreams, ClosedOutputIsReportedAndTheControlFileUntouched) {
  TempDir dir;
  dir.write("DREVOK.DAT", kControl);
  dir.write("A.GST", kNineLines);
  auto r = testing_support::run_program(testing_support::drevok_exe(), dir.path(), [] { close(1); });
  EXPECT_EQ(r.err, "\r\nrun-time error F6423: WRITE(CON)\r\n- write failed\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("DREVOK.DAT"), kControl);
  EXPECT_EQ(dir.read("R.RES"), "");  // the run ended at the first echo
}

TEST(StandardStreams, ClosedErrorStreamKeepsTheReportOutOfEveryFile) {
  TempDir dir;
  dir.write("DREVOK.DAT", lines({"R", "30.0 3.0", "MISSING"}));
  auto r = testing_support::run_program(testing_support::drevok_exe(), dir.path(), [] { close(2); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "MISSING .GST\r\n");
  EXPECT_EQ(dir.read("DREVOK.DAT"), lines({"R", "30.0 3.0", "MISSING"}));
  EXPECT_EQ(dir.read("R.RES"), "");
}

}  // namespace
