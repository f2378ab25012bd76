// The site index against a walk over every site: the sites in rectangles and the
// nearest site, on scattered sites, a grid, a line of sites and one site.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "serve/site_index.h"

namespace {

using plot::serve::Rect;
using plot::serve::SiteIndex;

struct Sites {
  const char* name;
  std::vector<float> x, y;
};

Sites scattered(std::size_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> ux(-10, 30), uy(35, 60);
  Sites s{"scattered", {}, {}};
  for (std::size_t i = 0; i < n; ++i) s.x.push_back(ux(rng)), s.y.push_back(uy(rng));
  // Some sites share a position.
  for (std::size_t i = 0; i < n / 10; ++i) s.x.push_back(s.x[i]), s.y.push_back(s.y[i]);
  return s;
}

Sites grid(int n) {
  Sites s{"grid", {}, {}};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s.x.push_back(5.0f + 0.03f * static_cast<float>(j)), s.y.push_back(35.0f + 0.02f * static_cast<float>(i));
  return s;
}

Sites line(int n) {
  Sites s{"line", {}, {}};
  for (int i = 0; i < n; ++i) s.x.push_back(8.5f), s.y.push_back(40.0f + 0.25f * static_cast<float>(i));
  return s;
}

std::vector<std::uint32_t> walk_in(const Sites& s, const Rect& r) {
  std::vector<std::uint32_t> found;
  for (std::uint32_t i = 0; i < s.x.size(); ++i)
    if (s.x[i] >= r.x0 && s.x[i] <= r.x1 && s.y[i] >= r.y0 && s.y[i] <= r.y1) found.push_back(i);
  return found;
}

long walk_nearest(const Sites& s, double px, double py, double rx, double ry) {
  long best = -1;
  double best_d = HUGE_VAL;
  for (std::size_t i = 0; i < s.x.size(); ++i) {
    if (std::fabs(s.x[i] - px) > rx || std::fabs(s.y[i] - py) > ry) continue;
    const double dx = (s.x[i] - px) / rx, dy = (s.y[i] - py) / ry, d = dx * dx + dy * dy;
    if (d <= best_d) best = static_cast<long>(i), best_d = d;
  }
  return best;
}

TEST(SiteIndex, FindsWhatAWalkOverAllSitesFinds) {
  for (const Sites& s : {scattered(5000), grid(60), line(50), Sites{"one", {8.5f}, {47.25f}}}) {
    const SiteIndex index(s.x, s.y);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ux(-12, 32), uy(33, 62), size(0, 6);
    for (int k = 0; k < 300; ++k) {
      const double x = ux(rng), y = uy(rng), w = size(rng), h = size(rng);
      const Rect r{x, x + w, y, y + h};
      EXPECT_EQ(index.in(r), walk_in(s, r)) << s.name << " rectangle " << x << " " << y << " " << w << " " << h;
      const double rx = 0.01 + w / 8, ry = 0.01 + h / 8;
      EXPECT_EQ(index.nearest(x, y, rx, ry), walk_nearest(s, x, y, rx, ry)) << s.name << " at " << x << " " << y;
    }
    // At each site itself, with a small reach: that site, or the later one at its place.
    for (std::size_t i = 0; i < s.x.size(); i += 97)
      EXPECT_EQ(index.nearest(s.x[i], s.y[i], 1e-3, 1e-3), walk_nearest(s, s.x[i], s.y[i], 1e-3, 1e-3)) << s.name << " site " << i;
    // Rectangles beyond the sites, and around all of them.
    EXPECT_TRUE(index.in({100, 200, 100, 200}).empty()) << s.name;
    EXPECT_EQ(index.in({-1e9, 1e9, -1e9, 1e9}).size(), s.x.size()) << s.name;
  }
}

TEST(SiteIndex, NoSites) {
  const std::vector<float> none;
  const SiteIndex index(none, none);
  EXPECT_TRUE(index.in({-1, 1, -1, 1}).empty());
  EXPECT_EQ(index.nearest(0, 0, 1, 1), -1);
}

}  // namespace
