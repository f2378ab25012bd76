// The block a curve plot shows is read and computed by the programs' own code: its
// result line is byte for byte the one in the example's result files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "io/record_layout.h"
#include "plot/curve_block.h"
#include "plot/curve_plot.h"
#include "plot/path_parts.h"
#include "support/program_run.h"

namespace {

const std::string kExamples = std::string(GST_SOURCE_DIR) + "/examples";

const char* const kTables[] = {"NORTH", "COAST", "HIGHLAND"};

TEST(CurveBlock, EveryBlockGivesTheLineDrevokWrote) {
  const auto res = testing_support::file_lines(kExamples + "/expected/LEVELS.RES");
  const plot::CurveQuestion q = plot::read_control_file(kExamples + "/data/DREVOK.DAT").question;
  EXPECT_STREQ(q.program->name, "drevok");
  EXPECT_EQ(q.parameters, (tables::Parameters{100.0f, 20.0f}));
  const auto curves = plot::make_curves(q);
  std::size_t k = 0;
  for (const char* t : kTables)
    for (int block = 1; block <= 3; ++block, ++k) {
      plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/" + t + ".GST", {block, false, 0, 0}, *curves);
      std::string line;
      io::format_record(drevok::description().result_layout(), b.result, line);
      EXPECT_EQ(line, res[k]) << t << " block " << block;
    }
}

TEST(CurveBlock, EveryBlockGivesTheLineFanlirWroteOrNone) {
  const auto per = testing_support::file_lines(kExamples + "/expected/PERIODS.PER");
  const plot::CurveQuestion q = plot::read_control_file(kExamples + "/data/FANLIR.DAT").question;
  EXPECT_STREQ(q.program->name, "fanlir");
  const auto curves = plot::make_curves(q);
  std::size_t k = 0;
  for (const char* t : kTables)
    for (int block = 1; block <= 3; ++block) {
      plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/" + t + ".GST", {block, false, 0, 0}, *curves);
      if (b.result.empty()) continue;  // the block FANLIR writes no line for
      std::string line;
      io::format_record(fanlir::description().result_layout(), b.result, line);
      EXPECT_EQ(line, per[k++]) << t << " block " << block;
    }
  EXPECT_EQ(k, per.size());
}

TEST(CurveBlock, ChosenByHeaderAsTheResultFileShowsIt) {
  const auto curves = plot::make_curves({&drevok::description(), {100.0f, 20.0f}});
  plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/COAST.GST", {0, true, 38.25f, -8.75f}, *curves);
  EXPECT_EQ(b.number, 3);
  EXPECT_EQ(b.CUMG.size(), 6u);
  EXPECT_EQ(b.CUMG.front(), 140.0f);
}

TEST(CurveBlock, LeavesNoScratchFileBehind) {
  testing_support::TempDir dir;
  std::ifstream in(kExamples + "/data/NORTH.GST", std::ios::binary);
  dir.write("NORTH.GST", std::string(std::istreambuf_iterator<char>(in), {}));
  {
    testing_support::InDirectory cwd(dir.path());
    plot::read_curve_block("NORTH.GST", {1, false, 0, 0}, *plot::make_curves({&drevok::description(), {100.0f, 20.0f}}));
  }
  EXPECT_EQ(dir.files().size(), 1u);
}

}  // namespace

namespace {

// Two table files read in one run, the second leaving values to the first: its line 2
// or its first header a slash. The block of the second agrees with the program's result
// line when the run of the control file is followed, and the values it leaves are named
// either way.
TEST(CurveBlock, FollowsWhatARunCarriesFromOneTableFileToTheNext) {
  const std::string rows =
      "  3.25   170.0   250.0  1.7000  2.5000  0.3979\r\n  3.75    54.0    80.0  0.5400  0.8000 -0.0969\r\n"
      "  4.25    18.0    26.0  0.1800  0.2600 -0.5850\r\n  4.75     5.0     8.0  0.0500  0.0800 -1.0969\r\n"
      "  5.25     2.0     3.0  0.0200  0.0300 -1.5229\r\n  5.75     1.0     1.0  0.0100  0.0100 -2.0000\r\n";
  auto table = [&](const char* line2, const char* header) {
    return std::string("TITLE\r\n") + line2 + "\r\n CLASS NONC CUMG\r\n" + header + "\r\n" + rows;
  };
  struct Case {
    const char* control;  // DREVOK.DAT or FANLIR.DAT
    const char* line2;    // of the second file
    const char* header;   // its first block's
    std::vector<std::string> carried;
  };
  const Case cases[] = {
      {"DREVOK.DAT", " /", "  47.50   9.00", {"GMIN", "DI"}},
      {"DREVOK.DAT", "   2.0   0.25", "  47.50   9.00", {}},
      {"FANLIR.DAT", " /", "  47.50   9.00", {}},  // FANLIR does not use GMIN and DI
      {"FANLIR.DAT", "   3.0   0.5", " /", {"AF", "AL"}},
      {"DREVOK.DAT", " , 0.25", " 47.50,,", {"GMIN", "AL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + ", line 2 '" + c.line2 + "', header '" + c.header + "'");
    testing_support::TempDir dir;
    const bool levels = std::string(c.control) == "DREVOK.DAT";
    dir.write(c.control, levels ? "OUT\r\n100.0 20.0\r\nFIRST\r\nSECOND\r\n" : "OUT\r\n100.0\r\n4.9\r\nFIRST\r\nSECOND\r\n");
    dir.write("FIRST.GST", table("   3.0   0.5", "  46.25  10.75"));
    dir.write("SECOND.GST", table(c.line2, c.header));
    const testing_support::RunResult run =
        testing_support::run_program(levels ? testing_support::drevok_exe() : testing_support::fanlir_exe(), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto written = testing_support::file_lines((dir.path() / (levels ? "OUT.RES" : "OUT.PER")).string());
    ASSERT_EQ(written.size(), 2u);

    const plot::ControlFile control = plot::read_control_file((dir.path() / c.control).string());
    ASSERT_EQ(control.tables.size(), 2u);
    const auto curves = plot::make_curves(control.question);
    const std::string second = (dir.path() / "SECOND.GST").string();
    const plot::CurveBlock followed = plot::read_curve_block(second, {1, false, 0, 0}, *curves, control.tables);
    const plot::CurveBlock alone = plot::read_curve_block(second, {1, false, 0, 0}, *curves);
    auto line_of_block = [&](const plot::CurveBlock& b) {
      std::string line;
      io::format_record(levels ? drevok::description().result_layout() : fanlir::description().result_layout(), b.result, line);
      return line;
    };
    EXPECT_EQ(line_of_block(followed), written[1]);
    EXPECT_EQ(followed.carried, c.carried);
    EXPECT_TRUE(followed.followed);
    EXPECT_EQ(plot::base_name(followed.carried_from), "FIRST.GST");
    EXPECT_EQ(alone.carried, c.carried);
    EXPECT_FALSE(alone.followed);
    if (c.carried.empty()) EXPECT_EQ(line_of_block(alone), written[1]);
    else EXPECT_NE(line_of_block(alone), written[1]) << "the fixture must show a difference";
    // A header carried over: the block is found by the header the run gives it, the
    // first file's last one, as the result line shows it.
    if (std::string(c.header) == " /") {
      const plot::CurveBlock at = plot::read_curve_block(second, {0, true, 46.25f, 10.75f}, *curves, control.tables);
      EXPECT_EQ(at.number, 1);
      EXPECT_EQ(line_of_block(at), written[1]);
      EXPECT_EQ(at.carried, c.carried);
    }
  }
}

// What the picture says of values left to the file before, in each situation.
TEST(CurveBlock, NoteSaysWhereCarriedValuesComeFrom) {
  plot::CurveBlock b;
  EXPECT_EQ(plot::carried_note(b, std::nullopt), "");
  b.carried = {"GMIN", "DI"};
  EXPECT_EQ(plot::carried_note(b, std::nullopt),
            "GMIN, DI not given in this file: a run carries them over from the table file before; shown as 0, as at "
            "the start of a run (--control follows the run)");
  EXPECT_EQ(plot::carried_note(b, "d/DREVOK.DAT"),
            "GMIN, DI not given in this file: a run carries them over from the table file before; shown as 0, as at "
            "the start of a run (DREVOK.DAT does not name this file)");
  b.followed = true;
  EXPECT_EQ(plot::carried_note(b, "d/DREVOK.DAT"), "GMIN, DI not given in this file: 0, as at the start of the run of DREVOK.DAT");
  b.carried = {"AL"};
  b.carried_from = "d/FIRST.GST";
  EXPECT_EQ(plot::carried_note(b, "d/FANLIR.DAT"), "AL carried over from FIRST.GST, as the run of FANLIR.DAT carries it");
}

}  // namespace
