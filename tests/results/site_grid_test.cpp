// The grid finder: sites on a regular grid, or scattered, decided on the coordinates'
// four-decimal values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "results/site_grid.h"

namespace {

// The float a result file's field of this text reads as (its double rounded to float).
float field(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

// Coordinates first + k * step for k below n, as the fields' texts give them.
std::vector<float> run(double first, double step, int n) {
  std::vector<float> v;
  char text[32];
  for (int k = 0; k < n; ++k) {
    std::snprintf(text, sizeof text, "%.4f", first + k * step);
    v.push_back(field(text));
  }
  return v;
}

// Each of xs against each of ys.
void cross(const std::vector<float>& xs, const std::vector<float>& ys, std::vector<float>& x, std::vector<float>& y) {
  for (float b : ys)
    for (float a : xs) x.push_back(a), y.push_back(b);
}

struct Case {
  const char* what;
  std::vector<float> x, y;
  bool grid;
  int nx = 0, ny = 0;
};

Case crossed(const char* what, double x0, double dx, int nx, double y0, double dy, int ny) {
  Case c{what, {}, {}, true, nx, ny};
  cross(run(x0, dx, nx), run(y0, dy, ny), c.x, c.y);
  return c;
}

std::string text4(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.4f", v);
  return t;
}

TEST(SiteGrid, RegularOnlyWhenStepsAreWholeTenThousandthsAndCellsFill) {
  std::vector<Case> cases = {
      {"3 x 2", {0, 1, 2, 0, 1, 2}, {0, 0, 0, 1, 1, 1}, true, 3, 2},
      {"a gap of two steps; one row", {0.1f, 0.2f, 0.3f, 0.5f}, {3, 3, 3, 3}, true, 5, 1},
      {"2.5 is no multiple of 1", {0, 1, 2.5f}, {0, 1, 2}, false},
      {"3 sites in 101 cells", {0, 1, 100}, {0, 0, 0}, false},
      {"one site: a point", {5}, {5}, false},
      {"unsorted, negative, repeated", {1.5f, -1.5f, 0.5f, -0.5f, -1.5f, 1.5f}, {-2, 2, -2, 2, -2, 2}, true, 4, 2},
      {"gaps 2 and 3", {-3, -1, 2}, {0, 0, 0}, false},
      {"-0 and +0 one coordinate", {-0.0f, 0.0f, 1, 2}, {7, 7, 7, 7}, true, 3, 1},
      {"gaps 2e-4 and 3e-4 at 600", {field("600.0000"), field("600.0002"), field("600.0005")}, {1, 1, 1}, false},
  };
  // Steps far under a thousand float ulps of the coordinate: each must be found exactly.
  cases.push_back(crossed("0.01 degrees at 35N 135E", 135.0, 0.01, 30, 35.0, 0.01, 20));
  cases.push_back(crossed("0.005 degrees at 100E", 100.0, 0.005, 40, -10.0, 0.005, 8));
  cases.push_back(crossed("0.0025 degrees at 40E", 40.0, 0.0025, 25, 60.0, 0.0025, 4));
  cases.push_back(crossed("50 m in km above 512", 512.05, 0.05, 33, 890.0, 0.05, 3));
  cases.push_back(crossed("ten columns at 600 by 1e-4", 600.0, 0.0001, 10, 45.0, 0.5, 2));
  cases.push_back(crossed("the F8.4 range's ends", 999.9990, 0.0001, 10, -99.9999, 0.0001, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto g = results::regular_grid(c.x, c.y);
    ASSERT_EQ(g.has_value(), c.grid);
    if (!g) continue;
    EXPECT_EQ(g->x.cells, c.nx);
    EXPECT_EQ(g->y.cells, c.ny);
    // Each axis's first centre and step are the doubles nearest the decimals of the
    // lowest coordinate and of the step, and each site lies in its own cell's centre.
    const float x0 = *std::min_element(c.x.begin(), c.x.end()), y0 = *std::min_element(c.y.begin(), c.y.end());
    EXPECT_EQ(g->x.first(), std::strtod(text4(x0).c_str(), nullptr));
    EXPECT_EQ(g->y.first(), std::strtod(text4(y0).c_str(), nullptr));
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_EQ(g->x.centre(g->x.index(c.x[i])), std::strtod(text4(c.x[i]).c_str(), nullptr)) << i;
      EXPECT_EQ(g->y.centre(g->y.index(c.y[i])), std::strtod(text4(c.y[i]).c_str(), nullptr)) << i;
    }
  }
}

TEST(SiteGrid, StepsAndCellsOfTheIssuesGrids) {
  // The step as a decimal, and two sites in distinct cells: the float test gave 16
  // columns for these ten.
  std::vector<float> x = run(600.0, 0.0001, 10), y(10, 45.0f);
  const auto g = results::regular_grid(x, y);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x.step_units, 1);
  EXPECT_EQ(g->x.step(), 0.0001);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(g->x.index(x[static_cast<std::size_t>(k)]), k);
  EXPECT_EQ(g->x.centre(9), 600.0009);
  // One row takes the columns' step.
  EXPECT_EQ(g->y.step_units, 1);
}

TEST(SiteGrid, CoordinateUnitsOfFieldsAndOfWhatCannotBeCounted) {
  struct {
    double v;
    std::optional<results::CoordUnits> units;
  } const cases[] = {
      {field("999.9999"), 9999999}, {field("-99.9999"), -999999}, {field("600.0001"), 6000001},
      {field("-.0000"), 0},         {0.00005, 1},                 {-0.00005, -1},
      {NAN, std::nullopt},          {INFINITY, std::nullopt},     {1e30, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(results::coordinate_units(c.v), c.units) << std::hexfloat << c.v;
}

}  // namespace
