// Sites given more than once: every site after the first at a position counts once,
// a site without a position never, a zero of either sign is one position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "plot/repeated_sites.h"

namespace {

TEST(RepeatedSites, CountsEachSiteAfterTheFirstAtAPosition) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<float> x, y;
    std::size_t want;
  };
  const Case cases[] = {
      {"none", {}, {}, 0},
      {"one site", {1}, {2}, 0},
      {"two apart", {1, 1}, {2, 3}, 0},
      {"x and y swapped are two positions", {1, 2}, {2, 1}, 0},
      {"a pair", {1, 5, 1}, {2, 6, 2}, 1},
      {"three at one position", {7, 7, 7}, {8, 8, 8}, 2},
      {"two pairs", {1, 2, 1, 2}, {1, 2, 1, 2}, 2},
      {"no position: not counted", {nan, nan, 1}, {1, 1, nan}, 0},
      {"no position beside a pair", {nan, 3, 3}, {nan, 4, 4}, 1},
      {"zeros of either sign", {0.0f, -0.0f}, {-0.0f, 0.0f}, 1},
      {"values a bit apart", {1.0f, std::nextafter(1.0f, 2.0f)}, {1, 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plot::repeated_sites(c.x, c.y), c.want) << c.what;
}

// Many sites at random with known repeats: slots of the hash shared by different
// positions must not count as repeats, nor hide real ones.
TEST(RepeatedSites, ManySitesWithKnownRepeats) {
  std::mt19937 gen(20261214);
  std::uniform_int_distribution<int> cell(0, 999999);
  std::vector<float> x, y;
  std::vector<bool> used(1000000);
  while (x.size() < 200000) {
    const int c = cell(gen);
    if (used[static_cast<std::size_t>(c)]) continue;
    used[static_cast<std::size_t>(c)] = true;
    x.push_back(static_cast<float>(c % 1000) * 0.01f + 5.0f);
    y.push_back(static_cast<float>(c / 1000) * 0.01f + 45.0f);
  }
  EXPECT_EQ(plot::repeated_sites(x, y), 0u);
  for (std::size_t i = 0; i < 1234; ++i) {  // each a copy of a distinct site
    x.push_back(x[i * 7]);
    y.push_back(y[i * 7]);
  }
  EXPECT_EQ(plot::repeated_sites(x, y), 1234u);
}

}  // namespace
