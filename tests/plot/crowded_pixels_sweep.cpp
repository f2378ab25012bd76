// A million sites scattered at random, B uniform on 5.0 to 6.5: every pixel of the map
// (PNG) and of the server's tiles shows the mean of the sites whose dots cover it, and
// the pointer's pixel tells their count and range. The expectation is a sum of its own:
// the sites' values from their decimals, each dot of the smallest radius (0.75: a million
// sites lie far closer than a pixel apart) a square covering the pixels whose centres it
// holds (as cairo fills a square unsmoothed), the mean placed on the published viridis
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "picture_check.h"
#include "plot/map_plot.h"
#include "plot/serve_request.h"
#include "serve/served_map.h"
#include "support/program_run.h"

namespace {

using picture_check::kViridis;
using picture_check::Picture;

constexpr int kSites = 1000000;
constexpr double kRadius = 0.75;

struct Sites {
  std::vector<double> x, y;  // AL, AF as floats of their decimals
  std::vector<float> b;
  float lo = 1e9f, hi = -1e9f;
};

// Writes the sites as a result file of DREVOK's layout and keeps what the file says.
Sites write_sites(const std::string& path) {
  Sites s;
  std::uint64_t state = 20260104;
  auto next = [&](int n) {  // a whole number in [0, n)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  std::string text;
  text.reserve(static_cast<std::size_t>(kSites) * 52);
  char line[96];
  for (int i = 0; i < kSites; ++i) {
    const int af = 400000 + next(100001), al = 50000 + next(150001), b = 50000 + next(15001);  // ten-thousandths
    std::snprintf(line, sizeof line, "   %8.4f  %8.4f  %8.4f  %8.4f  %8.4f\r\n", af / 1e4, al / 1e4, b / 1e4, b / 1e4 - 0.2,
                  b / 1e4 + 0.2);
    text += line;
    s.x.push_back(std::stof(std::to_string(al / 1e4)));
    s.y.push_back(std::stof(std::to_string(af / 1e4)));
    s.b.push_back(std::stof(std::to_string(b / 1e4)));
    s.lo = std::min(s.lo, s.b.back());
    s.hi = std::max(s.hi, s.b.back());
  }
  std::ofstream(path, std::ios::binary) << text;
  return s;
}

// Per pixel of a w x h picture: the sum and count of the values of the dots covering it.
struct Sums {
  int w, h;
  std::vector<double> sum;
  std::vector<int> n;
  std::vector<float> lo, hi;
  Sums(int w_, int h_) : w(w_), h(h_), sum(static_cast<std::size_t>(w_ * h_)), n(sum.size()), lo(sum.size(), 1e9f), hi(sum.size(), -1e9f) {}
  // Adds a dot centred at (cx, cy) in pixels: each pixel (i, j) whose centre lies in the
  // square [x0, x0 + side) x [y0, y0 + side), its corner (cx - r, cy - r) and side 2r
  // on the grid of 1/256 pixel where cairo places the edges of what it draws unsmoothed.
  void add(double cx, double cy, float v) {
    auto fixed = [](double u) { return std::nearbyint(u * 256) / 256; };
    const double x0 = fixed(cx - kRadius), y0 = fixed(cy - kRadius), side = fixed(2 * kRadius);
    for (int j = static_cast<int>(std::floor(cy)) - 2; j <= static_cast<int>(std::floor(cy)) + 2; ++j)
      for (int i = static_cast<int>(std::floor(cx)) - 2; i <= static_cast<int>(std::floor(cx)) + 2; ++i) {
        if (!(x0 <= i + 0.5 && i + 0.5 < x0 + side && y0 <= j + 0.5 && j + 0.5 < y0 + side)) continue;
        if (i < 0 || j < 0 || i >= w || j >= h) continue;
        const auto p = static_cast<std::size_t>(j * w + i);
        sum[p] += v, ++n[p], lo[p] = std::min(lo[p], v), hi[p] = std::max(hi[p], v);
      }
  }
};

std::uint32_t hex(plot::Rgb c) {
  auto byte = [](double f) { return static_cast<std::uint32_t>(std::lround(f * 255)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// The pixels in [x0, x1) x [y0, y1) of the picture whose colour is not that of the step
// of their sites' mean on lo to hi (either step where the mean lies within 1e-4 of a
// step of an edge, as the float the mean is kept in may round it across; white where
// no site is), and how many pixels held several sites.
struct Mismatch {
  long wrong = 0, crowded = 0;
  std::string first;
};
Mismatch compare(const Picture& pic, const Sums& s, int x0, int y0, int x1, int y1, float lo, float hi) {
  Mismatch m;
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) {
      const auto p = static_cast<std::size_t>(j * s.w + i);
      const std::uint32_t got = hex(pic.at(i + 0.5, j + 0.5));
      bool ok = got == 0xffffff;
      if (s.n[p] > 0) {
        m.crowded += s.n[p] > 1;
        const double t = (s.sum[p] / s.n[p] - lo) / (static_cast<double>(hi) - lo) * 256;
        auto step = [](double u) { return std::clamp(static_cast<int>(std::floor(u)), 0, 255); };
        ok = got == kViridis[step(t)] || got == kViridis[step(t - 1e-4)] || got == kViridis[step(t + 1e-4)];
      }
      if (!ok && m.wrong++ == 0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "pixel (%d, %d): %06x, sites %d, mean %.6f", i, j, got, s.n[p], s.n[p] ? s.sum[p] / s.n[p] : 0.0);
        m.first = buf;
      }
    }
  return m;
}

class CrowdedPixels : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir;
    res_ = (dir_->path() / "MILLION.RES").string();
    sites_ = new Sites(write_sites(res_));
  }
  static void TearDownTestSuite() {
    delete sites_;
    delete dir_;
  }
  static testing_support::TempDir* dir_;
  static std::string res_;
  static Sites* sites_;
};
testing_support::TempDir* CrowdedPixels::dir_ = nullptr;
std::string CrowdedPixels::res_;
Sites* CrowdedPixels::sites_ = nullptr;

TEST_F(CrowdedPixels, EveryPixelOfTheMapShowsTheMeanOfItsSites) {
  plot::MapRequest q;
  q.result_file = res_;
  q.output = (dir_->path() / "map.png").string();
  q.aspect = plot::AspectChoice::fill;
  plot::draw_map(q);
  const Picture pic(q.output);
  ASSERT_TRUE(pic.ok());
  // The plot area the map lays out (its margins), over the sites' ranges.
  const plot::MapData d = plot::read_map_data(res_, std::nullopt, false);
  const plot::PlotArea a = plot::map_layout_without_dots(d, plot::MapStyle::automatic).area;
  Sums s(pic.width(), pic.height());
  for (std::size_t i = 0; i < sites_->x.size(); ++i) s.add(a.to_x(sites_->x[i]), a.to_y(sites_->y[i]), sites_->b[i]);
  // Inside the area, clear of its frame.
  const Mismatch m = compare(pic, s, static_cast<int>(a.x) + 1, static_cast<int>(a.y) + 1, static_cast<int>(a.x + a.w) - 1,
                             static_cast<int>(a.y + a.h) - 1, sites_->lo, sites_->hi);
  EXPECT_EQ(m.wrong, 0) << m.first;
  EXPECT_GT(m.crowded, static_cast<long>(a.w * a.h / 2));
}

TEST_F(CrowdedPixels, EveryPixelOfATileShowsTheMeanOfItsSitesAndThePointerTellsThem) {
  plot::ServeRequest r;
  r.result_file = res_;
  const plot::serve::ServedMap map(r);
  const plot::serve::World& w = map.world();
  for (const auto [z, tx, ty] : {std::array{0, 0, 0}, std::array{2, 1, 2}}) {
    SCOPED_TRACE("tile " + std::to_string(z) + "/" + std::to_string(tx) + "/" + std::to_string(ty));
    const std::string png = (dir_->path() / "tile.png").string();
    std::ofstream(png, std::ios::binary) << map.tile(z, tx, ty);
    const Picture pic(png);
    ASSERT_TRUE(pic.ok());
    // Pixels of zoom z: (x - x0) sx 2^z across, (y1 - y) sy 2^z down, less the tile's corner.
    const double k = std::ldexp(1.0, z);
    Sums s(256, 256);
    for (std::size_t i = 0; i < sites_->x.size(); ++i)
      s.add((sites_->x[i] - w.x0) * w.sx * k - 256 * tx, (w.y1 - sites_->y[i]) * w.sy * k - 256 * ty, sites_->b[i]);
    const Mismatch m = compare(pic, s, 0, 0, 256, 256, sites_->lo, sites_->hi);
    EXPECT_EQ(m.wrong, 0) << m.first;
    EXPECT_GT(m.crowded, 10000);
    // The pointer at pixels along the tile's diagonal: their sites' count and range.
    int told = 0;
    for (int p = 0; p < 256; p += 3) {
      const auto at = static_cast<std::size_t>(p * 256 + p);
      const double x = w.x0 + (256 * tx + p + 0.5) / (w.sx * k), y = w.y1 - (256 * ty + p + 0.5) / (w.sy * k);
      const plot::PixelSites got = map.pixel_at(x, y, z);
      EXPECT_EQ(got.sites, static_cast<std::uint32_t>(s.n[at])) << p;
      if (s.n[at] == 0) continue;
      ++told;
      EXPECT_EQ(got.lo, s.lo[at]) << p;
      EXPECT_EQ(got.hi, s.hi[at]) << p;
    }
    EXPECT_GT(told, 40);
  }
}

}  // namespace
