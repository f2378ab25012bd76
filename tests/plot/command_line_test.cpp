// gst-plot's command line asks for what its words say: each option and each word of a
// choice draws the picture (or writes the file) that the request with that field set
// draws when given directly, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "plot/command_line.h"
#include "plot/curve_plot.h"
#include "plot/export.h"
#include "plot/map_plot.h"
#include "support/program_run.h"

namespace {

// Within one source file these constants are initialised in the order they are written, so this
// one has to stay above the paths built from it.
const std::string kExamples = std::string(GST_SOURCE_DIR) + "/examples";
const std::string kLevels = kExamples + "/expected/LEVELS.RES";
const std::string kPeriods = kExamples + "/expected/PERIODS.PER";
const std::string kGrid = kExamples + "/grid/GRID.RES";
const std::string kTable = kExamples + "/data/NORTH.GST";

// Arguments after the output's place, and what the same request draws given directly.
struct Case {
  // The list begins with the subcommand and its input file. The placeholder is matched as a whole
  // argument, so no option value in a case may be exactly that word.
  std::vector<std::string> args;  // "OUT" stands for the output file
  // Must write its file at the path it is given, since the test reads that file back afterwards.
  std::function<void(const std::string& output)> direct;
};

// Every other field keeps its default, so an option that also altered a second field would show up
// as a difference in the bytes.
plot::MapRequest map(const std::string& result, const std::string& output) {
  plot::MapRequest r;
  r.result_file = result;
  r.output = output;
  return r;
}

// A map of `result` with one field of the request set.
Case map_case(const std::string& result, std::vector<std::string> options, std::function<void(plot::MapRequest&)> set) {
  // Options follow the output: {"--scale", "log"} on kLevels becomes map, the LEVELS.RES path,
  // OUT, --scale, log.
  std::vector<std::string> args = {"map", result, "OUT"};
  args.insert(args.end(), options.begin(), options.end());
  // Captured by copy because the lambda is kept in the Case and runs after this function's
  // parameters are gone.
  return {args, [=](const std::string& output) {
            plot::MapRequest r = map(result, output);
            set(r);
            plot::draw_map(r);
          }};
}

// Block and question stay at their defaults here; the cases below fill them in before drawing.
plot::CurveRequest curves(const std::string& output) {
  plot::CurveRequest r;
  r.table_file = kTable;
  r.output = output;
  return r;
}

TEST(PlotCommandLine, EachWordAsksForWhatItSays) {
  using plot::MapValue;
  const Case cases[] = {
      map_case(kLevels, {}, [](plot::MapRequest&) {}),
      map_case(kLevels, {"--value", "B"}, [](plot::MapRequest& r) { r.value = MapValue::B; }),
      map_case(kLevels, {"--value", "BL"}, [](plot::MapRequest& r) { r.value = MapValue::BL; }),
      map_case(kLevels, {"--value=BR"}, [](plot::MapRequest& r) { r.value = MapValue::BR; }),
      map_case(kLevels, {"--value", "spread"}, [](plot::MapRequest& r) { r.value = MapValue::spread; }),
      map_case(kPeriods, {"--value", "T"}, [](plot::MapRequest& r) { r.value = MapValue::T; }),
      map_case(kLevels, {"--swap", "--title", "A title"}, [](plot::MapRequest& r) { r.swap = true; r.title = "A title"; }),
      map_case(kLevels, {"--scale", "log"}, [](plot::MapRequest& r) { r.scale = plot::ScaleChoice::log; }),
      map_case(kPeriods, {"--scale", "linear"}, [](plot::MapRequest& r) { r.scale = plot::ScaleChoice::linear; }),
      map_case(kLevels, {"--aspect", "fill"}, [](plot::MapRequest& r) { r.aspect = plot::AspectChoice::fill; }),
      map_case(kLevels, {"--aspect", "equal"}, [](plot::MapRequest& r) { r.aspect = plot::AspectChoice::equal; }),
      map_case(kGrid, {"--style", "points"}, [](plot::MapRequest& r) { r.style = plot::MapStyle::points; }),
      map_case(kLevels, {"--style", "cells"}, [](plot::MapRequest& r) { r.style = plot::MapStyle::cells; }),
      {{"curves", kTable, "OUT", "--block", "2", "--levels", "100", "20"},
       [](const std::string& output) {
         // --block 2 selects by number: the flag stays false and both coordinates stay zero.
         plot::CurveRequest r = curves(output);
         r.block = plot::BlockChoice{2, false, 0.0f, 0.0f};
         r.question = plot::CurveQuestion{&drevok::description(), {100.0f, 20.0f}};
         plot::draw_curves(r);
       }},
      {{"curves", kTable, "OUT", "--at", "47.5", "9", "--period", "100", "5", "--title", "T"},
       [](const std::string& output) {
         plot::CurveRequest r = curves(output);
         // --at 47.5 9 selects by position: the number stays 0, the flag is true and the
         // coordinates keep the order typed.
         r.block = plot::BlockChoice{0, true, 47.5f, 9.0f};
         // --period pairs its two numbers with fanlir's description, where --levels above uses
         // drevok's.
         r.question = plot::CurveQuestion{&fanlir::description(), {100.0f, 5.0f}};
         r.title = std::string(1, 'T');  // GCC 12 at -O3 warns falsely on assigning "T" to the optional
         plot::draw_curves(r);
       }},
      {{"export", kLevels, "OUT", "--swap"},
       [](const std::string& output) { plot::export_result(plot::ExportRequest{kLevels, output, true, {}, {}, {}, {}, nullptr, {}, false}); }},
  };
  // One directory serves all cases, which reuse the same file names within it.
  const testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const bool csv = c.args[0] == "export";
    const std::string given = (dir.path() / (csv ? "given.csv" : "given.png")).string();
    const std::string direct = (dir.path() / (csv ? "direct.csv" : "direct.png")).string();
    // The case is const, so the placeholder is replaced in a copy.
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "OUT") a = given;
    // A non-zero status ends the whole test here, leaving the remaining cases unrun.
    ASSERT_EQ(plot::run_command_line(args), 0);
    c.direct(direct);
    const std::string a = dir.read(std::filesystem::path(given).filename()), b = dir.read(std::filesystem::path(direct).filename());
    // Two empty files would compare equal, so a minimum size is required as well.
    EXPECT_GT(a.size(), 100u);
    // Comparing inside EXPECT_TRUE keeps the raw bytes of both files out of the failure message.
    EXPECT_TRUE(a == b) << "the command line drew another picture than its request";
  }
}

}  // namespace
