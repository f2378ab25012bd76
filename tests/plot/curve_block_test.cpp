// The block a curve plot shows is read and computed by the programs' own code: its
// result line is byte for byte the one in the example's result files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "io/record_layout.h"
#include "plot/curve_block.h"
#include "plot/failure.h"
#include "support/program_run.h"

namespace {

const std::string kExamples = std::string(GST_SOURCE_DIR) + "/examples";

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
  return lines;
}

const char* const kTables[] = {"NORTH", "COAST", "HIGHLAND"};

TEST(CurveBlock, EveryBlockGivesTheLineDrevokWrote) {
  const auto res = lines_of(kExamples + "/expected/LEVELS.RES");
  const plot::CurveQuestion q = plot::read_control_file(kExamples + "/data/DREVOK.DAT");
  EXPECT_EQ(q.question, plot::Question::levels);
  std::size_t k = 0;
  for (const char* t : kTables)
    for (int block = 1; block <= 3; ++block, ++k) {
      plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/" + t + ".GST", {block, false, 0, 0}, q);
      const float v[] = {b.AF, b.AL, b.levels.B, b.levels.BL, b.levels.BR};
      std::string line;
      io::format_record(io::res_line_layout(), v, line);
      EXPECT_EQ(line, res[k]) << t << " block " << block;
    }
}

TEST(CurveBlock, EveryBlockGivesTheLineFanlirWroteOrNone) {
  const auto per = lines_of(kExamples + "/expected/PERIODS.PER");
  const plot::CurveQuestion q = plot::read_control_file(kExamples + "/data/FANLIR.DAT");
  EXPECT_EQ(q.question, plot::Question::period);
  std::size_t k = 0;
  for (const char* t : kTables)
    for (int block = 1; block <= 3; ++block) {
      plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/" + t + ".GST", {block, false, 0, 0}, q);
      if (!b.T) continue;  // the block FANLIR writes no line for
      const float v[] = {b.AF, b.AL, *b.T};
      std::string line;
      io::format_record(io::per_line_layout(), v, line);
      EXPECT_EQ(line, per[k++]) << t << " block " << block;
    }
  EXPECT_EQ(k, per.size());
}

TEST(CurveBlock, ChosenByHeaderAsTheResultFileShowsIt) {
  const plot::CurveQuestion q{plot::Question::levels, 100.0f, 20.0f, 0.0f};
  plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/COAST.GST", {0, true, 38.25f, -8.75f}, q);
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
    plot::read_curve_block("NORTH.GST", {1, false, 0, 0}, {plot::Question::levels, 100.0f, 20.0f, 0.0f});
  }
  EXPECT_EQ(dir.files().size(), 1u);
}

}  // namespace
