// The check step against real runs: for each control file, check_one's report is the
// folded standard error of the built program run in a directory of its own, and its
// line is the control-file line the run was working on.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>
#include <string>

#include "batch/check.h"
#include "batch/task_state.h"
#include "support/program_run.h"
#include "tools/programs.h"

namespace {

using testing_support::TempDir;

const std::string kNorth =
    "TITLE\r\n3.0  0.5\r\nHEAD\r\n47.25  8.50\r\n  3.25  170.0  250.0  0 0 0\r\n  3.75   54.0   80.0  0 0 0\r\n"
    "  4.25   18.0   26.0  0 0 0\r\n  4.75    5.0    8.0  0 0 0\r\n  5.25    2.0    3.0  0 0 0\r\n"
    "  5.75    1.0    1.0  0 0 0\r\n";
const std::string kBadRow = "TITLE\r\n3.0  0.5\r\nHEAD\r\n1 2\r\n  3.25  1x0.0  250.0  0 0 0\r\n";

const std::map<std::string, std::string> kTables = {{"NORTH.GST", kNorth}, {"BAD ROW.GST", kBadRow}};

struct Case {
  const char* program;
  std::string control;
  std::size_t line;  // 0: the run succeeds
};

const tables::Description& kind(const char* name) { return *tools::find_program(name); }

// The program run for real on the control file, in a directory holding the tables.
testing_support::RunResult real_run(const Case& c) {
  TempDir run;
  for (const auto& [name, bytes] : kTables) run.write(name, bytes);
  run.write(kind(c.program).control_file, c.control);
  const std::string exe = std::string(c.program) == "drevok" ? testing_support::drevok_exe() : testing_support::fanlir_exe();
  return testing_support::run_program(exe, run.path());
}

TEST(Check, ReportsAndLinesAreThoseOfRealRuns) {
  const Case cases[] = {
      {"drevok", "R\r\n100 20\r\nNORTH\r\n\r\nNORTH\r\n", 4},      // blank name line: ".GST" missing
      {"drevok", "R\r\n100 20\r\nNORTH\r\n", 0},
      {"drevok", "R\r\n100 20\r\nNORTH\r\nNOWHERE\r\nNORTH\r\n", 4},  // missing table file
      {"drevok", "R\r\n100 2x0\r\nNORTH\r\n", 2},                    // bad parameter
      {"drevok", "R\r\n100\r\nNORTH\r\n", 3},                        // PER missing: the name is read as it
      {"drevok", "R\r\n100 20\r\nNORTH\r\nBAD ROW\r\n", 4},          // bad number in a table file
      {"drevok", "R\r\n100 0\r\nNORTH\r\n", 3},                      // divide by zero in the block step
      {"drevok", "R\r\n100 20\r\nNORTH\r\nNORTH\r\n", 4},          // consecutive: end of file already reached
      {"drevok", "", 1},                                             // empty control file
      {"drevok", "R\r\n\r\n\r\n", 3},                                // parameters missing: end of file
      {"fanlir", "P\r\n100\r\n5.0\r\nNORTH\r\n", 0},
      {"fanlir", "P\r\n100\r\n5.0\r\nNORTH\r\nNORTH\r\n", 5},      // consecutive names in FANLIR
      {"fanlir", "P\n100\n5.0\n/ABS/X\n", 4},                        // a directory part
  };
  TempDir data;
  for (const auto& [name, bytes] : kTables) data.write(name, bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + std::string(": ") + c.control);
    const testing_support::RunResult real = real_run(c);
    const std::optional<batch::CheckFailure> f = batch::check_one(kind(c.program), c.control, data.path());
    if (c.line == 0) {
      EXPECT_EQ(real.status, 0);
      EXPECT_FALSE(f.has_value());
      continue;
    }
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(f->report, batch::fold_report(real.err));
    EXPECT_EQ(f->line, c.line);
  }
  // Nothing written: no TMP, no result file, in the data directory or here.
  EXPECT_EQ(data.files().size(), kTables.size());
  EXPECT_FALSE(std::filesystem::exists("TMP"));
  EXPECT_FALSE(std::filesystem::exists("R.RES"));
}

// The kinds of a check's lines, counted in the run: NORTH's one block (counts 250 down to
// 1) against thresholds above its first count, inside it and below its last count.
TEST(Check, CountsTheLowerBoundsOfItsLines) {
  struct KindsCase {
    const char* program;
    std::string control;
    std::size_t lines;
    std::array<std::size_t, tables::kMaxColumns> lower_bounds;
  };
  const KindsCase cases[] = {
      {"drevok", "R\r\n100 20\r\nNORTH\r\n", 1, {0, 0, 0, 0, 0}},         // threshold 5: three crossings
      {"drevok", "R\r\n100 0.25\r\nNORTH\r\n", 1, {0, 0, 0, 0, 0}},       // threshold 400: three markers
      // Threshold 0.5 below the last count 1: B and BR end above it, 1 - 1 reaches it.
      {"drevok", "R\r\n100 200\r\nNORTH\r\n", 1, {0, 0, 1, 0, 1}},
      {"drevok", "R\r\n100 200\r\nNORTH\r\nNORTH\r\n", 1, {0, 0, 1, 0, 1}},  // fails: the line before
      {"fanlir", "P\r\n100\r\n5.0\r\nNORTH\r\n", 1, {0, 0, 0}},
      {"fanlir", "P\r\n100\r\n9.0\r\nNORTH\r\n", 0, {0, 0, 0}},          // beyond every class: no line
  };
  TempDir data;
  for (const auto& [name, bytes] : kTables) data.write(name, bytes);
  for (const KindsCase& c : cases) {
    SCOPED_TRACE(c.control);
    batch::CheckKinds k;
    batch::check_one(kind(c.program), c.control, data.path(), &k);
    EXPECT_EQ(k.lines, c.lines);
    EXPECT_EQ(k.lower_bounds, c.lower_bounds);
  }
}

// What check says of the lower bounds on standard error: a line for each good control
// file that has some, the warning where every B is one, and the total.
TEST(Check, ReportsLowerBounds) {
  using Kinds = std::optional<batch::CheckKinds>;
  const std::vector<std::string> controls = {"A.DAT", "B 2.DAT", "C.DAT", "D.DAT"};
  const std::vector<Kinds> kinds = {batch::CheckKinds{4, {0, 0, 1, 0, 2}}, batch::CheckKinds{2, {0, 0, 2, 0, 2}},
                                    std::nullopt, batch::CheckKinds{3, {}}};
  testing::internal::CaptureStderr();
  batch::report_lower_bounds(kind("drevok"), controls, kinds);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gst-batch: A.DAT: 3 of 12 values are lower bounds (B 1, BL 0, BR 2): no row reaches TMAX/PER, the value is "
            "the last row's position\n"
            "gst-batch: B 2.DAT: 4 of 6 values are lower bounds (B 2, BL 0, BR 2): no row reaches TMAX/PER, the value is "
            "the last row's position\n"
            "gst-batch: B 2.DAT: warning: TMAX/PER lies below the last count of every block: every B is a lower bound, the "
            "largest class observed, not a return level\n"
            "gst-batch: lower bounds: 7 of 27 values, in 2 of 3 good control files\n");
  // FANLIR's values are never lower bounds: nothing to say.
  testing::internal::CaptureStderr();
  batch::report_lower_bounds(kind("fanlir"), {"P.DAT"}, {batch::CheckKinds{5, {}}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The runner's reading of its children's answers: a good run's kinds, a failure, and
// what it makes of no answer and of one it cannot read.
TEST(Check, HeardAnswers) {
  struct Heard {
    std::optional<std::string> answer;
    batch::CheckAnswer outcome;
  };
  const Heard cases[] = {
      {"=4 0 0 1 0 2", batch::CheckKinds{4, {0, 0, 1, 0, 2}}},
      {"3\nrun-time error", batch::CheckFailure{3, "run-time error"}},
      {std::nullopt, batch::CheckFailure{0, "the check itself ended abnormally"}},
      {"=4 0 0 1 0", batch::CheckFailure{0, "the check's answer is unreadable: not one count for each column"}},
      {"", batch::CheckFailure{0, "the check's answer is unreadable: an empty answer"}},
  };
  for (const Heard& c : cases) {
    SCOPED_TRACE(c.answer.value_or("(none)"));
    EXPECT_EQ(batch::heard_answer(c.answer), c.outcome);
  }
}

TEST(Check, FoldReport) {
  struct Fold {
    std::string err, folded;
  };
  const Fold cases[] = {
      {"\r\nrun-time error F6416: OPEN(X.GST)\r\n- file not found\r\n", "run-time error F6416: OPEN(X.GST) - file not found"},
      {"", ""},
      {"one\n\n\ntwo", "one two"},
  };
  for (const Fold& c : cases) EXPECT_EQ(batch::fold_report(c.err), c.folded);
}

}  // namespace
