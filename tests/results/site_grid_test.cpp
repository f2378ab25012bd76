// The grid test of the map: sites on a regular grid, or scattered.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "results/site_grid.h"

namespace {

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
      // Unsorted, negative and repeated: the axis runs from the least to the greatest.
      {{1.5f, -1.5f, 0.5f, -0.5f, -1.5f, 1.5f}, {-2, 2, -2, 2, -2, 2}, true, 4, 2},
      {{-3, -1, 2}, {0, 0, 0}, false, 0, 0},                     // gaps 2 and 3
      {{-0.0f, 0.0f, 1, 2}, {7, 7, 7, 7}, true, 3, 1},           // -0 and +0 one coordinate
      {{1000.25f, 0.25f, 500.25f, 250.25f, 750.25f}, {-1000, -1000, -1000, -1000, -1000}, true, 5, 1},
  };
  for (const Case& c : cases) {
    auto g = results::regular_grid(c.x, c.y);
    ASSERT_EQ(g.has_value(), c.grid) << c.x.size() << " sites";
    if (!g) continue;
    EXPECT_EQ(g->x.cells, c.nx);
    EXPECT_EQ(g->y.cells, c.ny);
    EXPECT_EQ(g->x.first, *std::min_element(c.x.begin(), c.x.end())) << c.x.size() << " sites";
    EXPECT_EQ(g->y.first, *std::min_element(c.y.begin(), c.y.end())) << c.x.size() << " sites";
  }
}

}  // namespace
