// Result lines recognised by the programs' layouts, and the grid test of the map.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "plot/result_line.h"
#include "plot/site_grid.h"

namespace {

TEST(ResultLine, Layouts) {
  struct Case {
    std::string text;
    bool ok;
    plot::ResultKind kind;
    std::vector<float> values;
    std::vector<bool> stars;
  };
  const Case cases[] = {
      {"    47.2500    8.5000    5.0500    4.7720    5.2280", true, plot::ResultKind::levels,
       {47.25f, 8.5f, 5.05f, 4.772f, 5.228f}, {false, false, false, false, false}},
      {"    38.5000   -9.0000     .5000   -1.0000  ********", true, plot::ResultKind::levels,
       {38.5f, -9.0f, 0.5f, -1.0f, 0.0f}, {false, false, false, false, true}},
      {"    47.2500    8.5000         18.", true, plot::ResultKind::periods, {47.25f, 8.5f, 18.0f}, {false, false, false}},
      {"    47.2500    8.5000  **********", true, plot::ResultKind::periods, {47.25f, 8.5f, 0.0f}, {false, false, true}},
      {"    47.2500    8.5000          x.", false, {}, {}, {}},
      {"    47.2500    8.5000   5.0 5.0 5", false, {}, {}, {}},  // values out of their columns
      {"   47.2500    8.5000         18. ", false, {}, {}, {}},
      {"", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    plot::ResultLine line{};
    std::string why;
    ASSERT_EQ(plot::parse_result_line(c.text, line, why), c.ok) << "'" << c.text << "': " << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(line.kind, c.kind);
    ASSERT_EQ(static_cast<std::size_t>(line.count), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(line.stars[i], c.stars[i]) << c.text << " field " << i;
      if (!c.stars[i]) {
        EXPECT_EQ(line.value[i], c.values[i]) << c.text << " field " << i;
      }
    }
  }
}

// The plain read takes a line only when parse_result_line reads it too, with the same
// bits; it takes every value the programs write, the point where the field's decimals
// put it. Each field text goes in turn into each field of a line of either kind whose
// other fields are plain.
TEST(ResultLine, PlainReadGivesTheGeneralReadsValues) {
  std::vector<std::string> fields = {
      "  5.0500",  " -0.0000", "     .25", "-99.9999", "     18.", "   -.500", "00001.00", "99999999",  // no point
      "      -.",  "       .", "  -  5.0", "  5.0 00", "  +5.000", " 5.0E+01", "********", " 1.2.3  ",
      "\t5.00000", "5.0000  ", "--5.0000", "  5.-000", "       5", "        ", " 5.0\n000", "     -5.", "-1234.5."};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-999.0, 9999.0);
  for (int k = 0; k < 300; ++k) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%8.*f", k % 5, value(random) / (k % 3 == 0 ? 1000.0 : 1.0));
    if (n == 8) fields.push_back(text);  // a wider value is written as asterisks
  }
  for (const plot::ResultKind kind : {plot::ResultKind::levels, plot::ResultKind::periods}) {
    const plot::LineShape& shape = plot::result_shape(kind);
    for (const std::string& field : fields) {
      for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        std::string text(shape.length, ' ');
        for (const plot::FieldSpan& f : shape.fields) {
          const std::string one = "1." + std::string(f.decimals, '0');
          text.replace(f.begin + f.width - one.size(), one.size(), one);
        }
        const plot::FieldSpan& f = shape.fields[i];
        const std::string d = std::to_string(f.decimals);
        const std::regex written(f.decimals == 0 ? R"( *-?\d+\.)" : R"( *-?\d*\.\d{)" + d + "}");
        text.replace(f.begin + f.width - field.size(), field.size(), field);
        float plain[5] = {};
        const bool taken = plot::parse_plain_result_line(text.data(), shape, plain);
        plot::ResultLine line{};
        std::string why;
        const bool read = plot::parse_result_line(text, line, why);
        EXPECT_EQ(taken, std::regex_match(field, written)) << "'" << field << "'";
        if (taken) {
          ASSERT_TRUE(read) << "'" << field << "'";
          EXPECT_EQ(std::bit_cast<std::uint32_t>(plain[i]), std::bit_cast<std::uint32_t>(line.value[i]))
              << "'" << field << "'";
        }
      }
    }
  }
}

TEST(SiteGrid, RegularOnlyWhenStepsAreWholeMultiplesAndCellsFill) {
  struct Case {
    std::vector<float> x, y;
    bool grid;
    int nx, ny;
  };
  const Case cases[] = {
      {{0, 1, 2, 0, 1, 2}, {0, 0, 0, 1, 1, 1}, true, 3, 2},
      {{0.1f, 0.2f, 0.3f, 0.5f}, {3, 3, 3, 3}, true, 5, 1},     // a gap of two steps; one row
      {{0, 1, 2.5f}, {0, 1, 2}, false, 0, 0},                    // 2.5 is no multiple of 1
      {{0, 1, 100}, {0, 0, 0}, false, 0, 0},                     // 3 sites in 101 cells
      {{5}, {5}, false, 0, 0},                                   // one site: a point
  };
  for (const Case& c : cases) {
    auto g = plot::regular_grid(c.x, c.y);
    ASSERT_EQ(g.has_value(), c.grid) << c.x.size() << " sites";
    if (!g) continue;
    EXPECT_EQ(g->x.cells, c.nx);
    EXPECT_EQ(g->y.cells, c.ny);
  }
}

}  // namespace
