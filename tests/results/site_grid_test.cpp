// The grid test of the map: sites on a regular grid, or scattered.
#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) {
    auto g = results::regular_grid(c.x, c.y);
    ASSERT_EQ(g.has_value(), c.grid) << c.x.size() << " sites";
    if (!g) continue;
    EXPECT_EQ(g->x.cells, c.nx);
    EXPECT_EQ(g->y.cells, c.ny);
  }
}

}  // namespace
