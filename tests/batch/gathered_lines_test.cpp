// What gather's record of origins is built from: the blocks a run's watch is shown, with
// their table file and their number within it, and the note on parameters that differ.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/check_platform.h"
#include "batch/gathered_lines.h"
#include "drevok/description.h"
#include "fanlir/description.h"
#include "support/program_run.h"
#include "tables/frame.h"
#include "tools/line_tracked_run.h"

namespace {

using testing_support::TempDir;

// Two blocks, then one: each a header and whole counts falling from row to row.
const std::string kTwo = "A\r\n3.0  0.5\r\nHEAD\r\n1 1\r\n  3.25  50.0  60.0  0 0 0\r\n  3.75  10.0  10.0  0 0 0\r\n"
                         "2 2\r\n  3.25  5.0  5.0  0 0 0\r\n";
const std::string kOne = "B\r\n3.0  0.5\r\nHEAD\r\n3 3\r\n  3.25  9.0  9.0  0 0 0\r\n";

struct Seen {
  std::string table;
  int number;
  float AF;
  bool written;
  bool operator==(const Seen&) const = default;
};

TEST(GatheredLines, TheWatchSeesEachBlocksTableAndItsNumberWithinIt) {
  TempDir data;
  data.write("TWO.GST", kTwo);
  data.write("ONE.GST", kOne);
  struct Case {
    const tables::Description* program;
    std::string control;
    std::vector<Seen> seen;
  };
  const Case cases[] = {
      // A file opened again counts its blocks afresh.
      {&drevok::description(), "R\r\n100 20\r\nTWO\r\nONE\r\nTWO\r\n",
       {{"TWO.GST", 1, 1.0f, true}, {"TWO.GST", 2, 2.0f, true}, {"ONE.GST", 1, 3.0f, true},
        {"TWO.GST", 1, 1.0f, true}, {"TWO.GST", 2, 2.0f, true}}},
      // At BALL 3.5 the blocks of one row at 3.25 have no line, and keep their numbers.
      {&fanlir::description(), "P\r\n100\r\n3.5\r\nONE\r\nTWO\r\n",
       {{"ONE.GST", 1, 3.0f, false}, {"TWO.GST", 1, 1.0f, true}, {"TWO.GST", 2, 2.0f, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    batch::CheckPlatform platform(c.program->control_file, c.control, data.path());
    std::vector<Seen> seen;
    const tables::BlockWatch watch = [&](const tables::WatchedBlock& w) {
      seen.push_back({std::string(w.table), w.number, w.block.AF, w.written});
      EXPECT_EQ(w.values.size(), c.program->columns.size());
      EXPECT_TRUE(!w.written || w.values[0] == w.block.AF);
      EXPECT_EQ(w.kinds.size(), c.program->columns.size());
    };
    tools::run_line_tracked(platform, c.program->control_file,
                            [&](io::Runtime& rt, const tools::LineTrackingPlatform&) { tables::run_steps(rt, *c.program, &watch); });
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(GatheredLines, TheNoteOnParametersThatDiffer) {
  // Each task: (TMAX, PER or BALL), and its lines.
  using Task = std::pair<tables::Parameters, std::size_t>;
  struct Case {
    const tables::Description* program;
    std::vector<Task> tasks;
    bool recorded;
    std::optional<std::string> note;
  };
  std::vector<Task> nine;
  for (int i = 9; i >= 1; --i) nine.push_back({{100.0f, 10.0f * static_cast<float>(i)}, 1});
  const Case cases[] = {
      {&drevok::description(), {{{100.0f, 50.0f}, 3}, {{100.0f, 50.0f}, 1}}, true, std::nullopt},
      {&drevok::description(), {{{100.0f, 100.0f}, 3}, {{100.0f, 10.0f}, 1}, {{100.0f, 50.0f}, 2}, {{100.0f, 10.0f}, 1}}, true,
       "gathered.RES holds lines of 3 values of PER: 10, 50, 100; gathered.lines gives each line's"},
      {&drevok::description(), {{{100.0f, 50.0f}, 3}, {{100.0f, 20.0f}, 0}}, true, std::nullopt},  // no lines at 20
      {&drevok::description(), {{{100.0f, 0.1f}, 1}, {{200.0f, 0.5f}, 1}}, false,
       "gathered.RES holds lines of 2 values of TMAX: 100, 200 and 2 values of PER: 0.1, 0.5; provenance.jsonld gives each "
       "task's"},
      {&drevok::description(), nine, true,
       "gathered.RES holds lines of 9 values of PER: from 10 to 90; gathered.lines gives each line's"},
      {&fanlir::description(), {{{100.0f, 5.0f}, 1}, {{100.0f, 4.5f}, 1}}, true,
       "gathered.PER holds lines of 2 values of BALL: 4.5, 5; gathered.lines gives each line's"},
  };
  for (const Case& c : cases) {
    std::vector<batch::GatheredTask> tasks;
    for (const auto& [parameters, lines] : c.tasks) tasks.push_back({tasks.size() + 1, "c", 1, lines, {}, parameters});
    const std::string gathered = std::string("gathered") + c.program->extension;
    EXPECT_EQ(batch::parameters_note(*c.program, gathered, tasks, c.recorded), c.note);
  }
  EXPECT_EQ(batch::line_origins_name("gathered.PER"), "gathered.lines");
}

}  // namespace
