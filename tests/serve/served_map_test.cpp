// The site a pointer picks on the served map and the line it shows: the exact text of
// every line, the last one without its line end included, and on a grid the cell under
// the pointer by one rule, on the boundaries of cells and on the grid's outer edges.
// Expectations come from the files' decimal text, as whole ten-thousandths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "serve/result_text.h"
#include "serve/served_map.h"
#include "support/program_run.h"

namespace {

using plot::serve::ResultText;
using plot::serve::ServedMap;

// A DREVOK result line (AF, AL, B, BL, BR) without its end.
std::string res_line(double af, double al, double b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "   %8.4f  %8.4f  %8.4f  %8.4f  %8.4f", af, al, b, b - 0.25, b + 0.25);
  return buf;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end, bool last_end) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || last_end ? end : "");
  return text;
}

TEST(ResultText, EveryLineExactlyWithOrWithoutTheLastLineEnd) {
  const std::vector<std::string> three = {res_line(47.25, 8.5, 2.5), res_line(47.3, 8.5, 3.75), res_line(47.35, 8.5, 1)};
  const std::vector<std::string> one = {three[0]};
  // Over a megabyte, so that the lines are found across the reader's chunks.
  std::vector<std::string> many;
  for (int i = 0; i < 25000; ++i) many.push_back(res_line(40 + i * 0.0001, 8.5, 2 + (i % 7) * 0.125));
  const struct {
    const char* name;
    const std::vector<std::string>& lines;
    std::string end;
    bool last_end;
  } cases[] = {
      {"CRLF, the last line without it", three, "\r\n", false},
      {"LF, the last line without it", three, "\n", false},
      {"CRLF after every line", three, "\r\n", true},
      {"LF after every line", three, "\n", true},
      {"one line without an end", one, "\r\n", false},
      {"many lines, the last without its end", many, "\r\n", false},
      {"many lines, LF after each", many, "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    dir.write("R.RES", joined(c.lines, c.end, c.last_end));
    const ResultText text(io::posix_platform(), (dir.path() / "R.RES").string());
    ASSERT_EQ(text.lines(), static_cast<long>(c.lines.size()));
    const std::size_t every = c.lines.size() > 10 ? 997 : 1;
    for (std::size_t i = 0; i < c.lines.size(); i += every)
      EXPECT_EQ(text.line(static_cast<long>(i) + 1), c.lines[i]) << "line " << i + 1;
    EXPECT_EQ(text.line(static_cast<long>(c.lines.size())), c.lines.back());
    EXPECT_EQ(text.line(static_cast<long>(c.lines.size()) + 1), "");
    EXPECT_EQ(text.line(0), "");
  }
}

// A served map of the result file's text.
struct Served {
  testing_support::TempDir dir;
  std::optional<ServedMap> map;
  explicit Served(const std::string& text) {
    dir.write("SITES.RES", text);
    plot::ServeRequest r;
    r.result_file = (dir.path() / "SITES.RES").string();
    map.emplace(r);
  }
};

// The line the server shows for a pointer at the decimal texts x and y: 0 for none.
long line_at(const ServedMap& m, const char* x, const char* y, int z) {
  const long site = m.site_at(std::strtod(x, nullptr), std::strtod(y, nullptr), z);
  return site < 0 ? 0 : m.line_of(static_cast<std::size_t>(site));
}

TEST(ServedMap, ScatteredSitesShowTheirLinesTheLastWithoutItsEnd) {
  const std::vector<std::string> lines = {res_line(47.25, 8.5, 2.5), res_line(46.1, 9.75, 3.25), res_line(45.3, 7.2, 1),
                                          res_line(48.05, 10.4, 4.125)};
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
    Served s(joined(lines, end, false));
    const ServedMap& m = *s.map;
    ASSERT_EQ(m.data().lines, 4);
    const char* at[][2] = {{"8.5", "47.25"}, {"9.75", "46.1"}, {"7.2", "45.3"}, {"10.4", "48.05"}};
    for (long line = 1; line <= 4; ++line) {
      for (int z = 0; z <= m.max_zoom(); ++z) EXPECT_EQ(line_at(m, at[line - 1][0], at[line - 1][1], z), line) << "zoom " << z;
      EXPECT_EQ(m.site_of_line(line), line - 1);
      EXPECT_EQ(m.line_text(line), lines[static_cast<std::size_t>(line) - 1]);
    }
  }
}

// Whole ten-thousandths of a decimal text.
long units(const char* text) { return std::lround(std::strtod(text, nullptr) * 1e4); }

// The cell of a coordinate (in ten-thousandths) on an axis of `cells` cells from `first`
// by `step`: cell k from its lower boundary up to, not including, its upper one, the
// grid's upper edge to the last cell; -1 beyond the edges.
int cell_of(long v, long first, long step, int cells) {
  const long lower = first - step / 2, upper = first + cells * step - step / 2;
  if (v < lower || v > upper) return -1;
  if (v == upper) return cells - 1;
  return static_cast<int>((v - lower) / step);
}

TEST(ServedMap, APointerOnACellBoundaryPicksTheCellAbove) {
  // Four columns, AL 10.0003 to 10.3003 by 0.1, and three rows, AF 50.0 to 50.1 by 0.05,
  // written from the north, so that a later line lies below an earlier one; cell (2, 1)
  // has no site, and the last line has no line end.
  constexpr int kCols = 4, kRows = 3;
  constexpr long kAl0 = 100003, kAlStep = 1000, kAf0 = 500000, kAfStep = 500;
  std::vector<std::string> lines;
  std::vector<std::vector<long>> line_of_cell(kCols, std::vector<long>(kRows, 0));
  for (int r = kRows - 1; r >= 0; --r)
    for (int c = 0; c < kCols; ++c) {
      if (c == 2 && r == 1) continue;
      lines.push_back(res_line(static_cast<double>(kAf0 + r * kAfStep) / 1e4, static_cast<double>(kAl0 + c * kAlStep) / 1e4,
                               2 + 0.25 * static_cast<double>(lines.size())));
      line_of_cell[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = static_cast<long>(lines.size());
    }
  Served s(joined(lines, "\r\n", false));
  const ServedMap& m = *s.map;
  // Outside, on the outer edge, inside, on each boundary and just beside it.
  const char* xs[] = {"9.9502", "9.9503", "9.9504", "10.0003", "10.0502", "10.0503", "10.0504", "10.1503",
                      "10.2503", "10.3003", "10.3502", "10.3503", "10.3504"};
  const char* ys[] = {"49.9749", "49.975", "49.9751", "50", "50.0249", "50.025", "50.0251",
                      "50.075", "50.1", "50.1249", "50.125", "50.1251"};
  for (const char* x : xs)
    for (const char* y : ys) {
      const int c = cell_of(units(x), kAl0, kAlStep, kCols), r = cell_of(units(y), kAf0, kAfStep, kRows);
      const long want = c < 0 || r < 0 ? 0 : line_of_cell[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
      for (int z : {0, m.max_zoom()}) EXPECT_EQ(line_at(m, x, y, z), want) << "x " << x << ", y " << y << ", zoom " << z;
    }
  // The last line, without its end, is shown whole.
  const long last = static_cast<long>(lines.size());
  EXPECT_EQ(line_at(m, "10.3003", "50", 1), last);
  EXPECT_EQ(m.line_text(last), lines.back());
}

// The pointer's pixel: at zoom 0 a cluster of five sites within a hundredth of a pixel
// shares it (the marker 1.0 among them counted, but no value), deepest down the site
// alone; on a grid finer than zoom 0's pixels, the cells whose centres lie in the pixel,
// each by its later line.
TEST(ServedMap, ThePointersPixelTellsItsSitesAndTheirRange) {
  const std::vector<std::string> scattered = {res_line(40, 5, 3), res_line(50, 20, 7), res_line(45, 12, 5.1),
                                              res_line(45.0001, 12.0002, 6.4), res_line(45.0002, 12.0001, 1),
                                              res_line(45.0003, 12.0003, 5.2), res_line(45.0001, 12.0004, 5.3)};
  Served s(joined(scattered, "\r\n", true));
  const ServedMap& m = *s.map;
  const plot::PixelSites zoom0 = m.pixel_at(12.0002, 45.0002, 0);
  EXPECT_EQ(zoom0.sites, 5u);
  EXPECT_EQ(zoom0.values, 4u);
  EXPECT_EQ(zoom0.lo, 5.1f);
  EXPECT_EQ(zoom0.hi, 6.4f);
  const plot::PixelSites deepest = m.pixel_at(12.0004, 45.0001, m.max_zoom());
  EXPECT_EQ(deepest.sites, 1u);
  EXPECT_EQ(deepest.lo, 5.3f);
  EXPECT_EQ(m.pixel_at(30, 42, 0).sites, 0u);

  // 1024 x 2 cells over 256 pixels at zoom 0: 4 cells a pixel across, both rows in one.
  std::vector<std::string> grid;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 1024; ++col) grid.push_back(res_line(45 + row * 0.01, 10 + col * 0.01, 2 + (col % 8) * 0.5 + row));
  grid.push_back(res_line(45, 10.33, 9));  // column 33, row 0 again: the later line shows
  Served g(joined(grid, "\r\n", true));
  const double x = g.map->world().x0 + 8.7 / g.map->world().sx, y = 45.005;  // pixel 8: columns 32 to 35
  const plot::PixelSites fine = g.map->pixel_at(x, y, 0);
  EXPECT_EQ(fine.sites, 8u);
  EXPECT_EQ(fine.lo, 2.0f);  // column 32, row 0
  EXPECT_EQ(fine.hi, 9.0f);  // column 33, row 0, its later line
}

}  // namespace
