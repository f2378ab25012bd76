// Pixels of several sites, drawn on a bitmap of one pixel a unit and read back: each
// shows the aggregate of the sites it holds (mean, least, greatest) in the colour of the
// published viridis table, markers and asterisks only where no value is, and a pixel of
// one site its own colour. The scale runs from 0 to 256, so that value v lies in step
// floor(v) and every expectation is a literal.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "picture_check.h"
#include "plot/map_sites.h"

namespace {

using picture_check::kViridis;
using plot::Aggregate;
using plot::SiteClass;

constexpr std::uint32_t kGrey = 0x9e9e9e, kRed = 0xd92626, kWhite = 0xffffff;
constexpr int kSize = 100;

struct Site {
  double x, y;  // on the bitmap, in pixels from its top left
  SiteClass cls;
  float v;
};

// A bitmap of kSize x kSize, each unit a pixel, with the sites drawn by draw_sites.
class Drawn {
 public:
  Drawn(const std::vector<Site>& sites, Aggregate a, double radius, std::optional<plot::SiteGrid> grid = std::nullopt,
        plot::PlotArea area = {0, 0, kSize, kSize, {0, kSize}, {0, kSize}})
      : s_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize)) {
    plot::MapData d;
    for (const Site& s : sites) {
      d.x.push_back(static_cast<float>(s.x));
      d.y.push_back(static_cast<float>(grid ? s.y : kSize - s.y));  // a map's y grows upwards
      d.cls.push_back(s.cls);
      d.v.push_back(s.v);
    }
    cairo_t* cr = cairo_create(s_);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawn_ = plot::draw_sites(cr, d, {area, grid, {}, radius}, plot::ColourScale{0, 256, false, plot::ColourMapName::viridis, a});
    cairo_destroy(cr);
    cairo_surface_flush(s_);
  }
  ~Drawn() { cairo_surface_destroy(s_); }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;

  std::uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffu;
  }
  const plot::SitesDrawn& drawn() const { return drawn_; }

 private:
  cairo_surface_t* s_;
  plot::SitesDrawn drawn_;
};

std::string hex(std::uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", c);
  return buf;
}

// Sites within a quarter of a pixel of pixel (10, 10)'s centre: square dots of radius
// 0.75 cover that pixel alone.
std::vector<Site> in_one_pixel(const std::vector<std::pair<SiteClass, float>>& sites) {
  static constexpr double kOffsets[][2] = {{-0.2, -0.2}, {0.2, 0.1}, {0, 0.2}, {-0.1, 0}, {0.2, -0.2}};
  std::vector<Site> out;
  for (std::size_t i = 0; i < sites.size(); ++i)
    out.push_back({10.5 + kOffsets[i % 5][0], 10.5 + kOffsets[i % 5][1], sites[i].first, sites[i].second});
  return out;
}

TEST(CrowdedPixels, DotsOfOnePixelShowTheirAggregate) {
  constexpr SiteClass V = SiteClass::value, M = SiteClass::no_level, S = SiteClass::stars;
  const struct {
    const char* name;
    std::vector<std::pair<SiteClass, float>> sites;
    Aggregate a;
    std::uint32_t colour;
  } cases[] = {
      {"one site", {{V, 37}}, Aggregate::mean, kViridis[37]},
      {"one site, max", {{V, 37}}, Aggregate::max, kViridis[37]},
      {"three values: their mean", {{V, 10}, {V, 20}, {V, 60}}, Aggregate::mean, kViridis[30]},
      {"three values: their least", {{V, 10}, {V, 60}, {V, 20}}, Aggregate::min, kViridis[10]},
      {"three values: their greatest", {{V, 60}, {V, 10}, {V, 20}}, Aggregate::max, kViridis[60]},
      {"four values: the mean's step", {{V, 10}, {V, 20}, {V, 60}, {V, 71.5f}}, Aggregate::mean, kViridis[40]},
      {"five values, the greatest last", {{V, 1}, {V, 2}, {V, 3}, {V, 4}, {V, 250}}, Aggregate::mean, kViridis[52]},
      {"values beside markers: the mean of the values", {{M, 1}, {V, 40}, {S, 0}, {V, 50}}, Aggregate::mean, kViridis[45]},
      {"values beside markers: the least value", {{V, 40}, {M, 1}, {V, 50}}, Aggregate::min, kViridis[40]},
      {"values beside markers: the greatest value", {{V, 40}, {S, 0}, {V, 50}}, Aggregate::max, kViridis[50]},
      {"markers alone: the marker", {{M, 1}, {M, 1}}, Aggregate::mean, kGrey},
      {"asterisks beside the marker: asterisks", {{M, 1}, {S, 0}}, Aggregate::mean, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d(in_one_pixel(c.sites), c.a, 0.75);
    EXPECT_EQ(hex(d.at(10, 10)), hex(c.colour));
    for (auto [x, y] : {std::pair{9, 10}, {11, 10}, {10, 9}, {10, 11}}) EXPECT_EQ(hex(d.at(x, y)), hex(kWhite)) << x << ", " << y;
    EXPECT_EQ(d.drawn().crowded, c.sites.size() > 1 ? 1u : 0u);
  }
}

// Square dots that straddle pixels cover each pixel whose centre they hold; a pixel that
// two cover shows both's mean, one that one covers that one's colour.
TEST(CrowdedPixels, OverlappingSquaresShareThePixelsBothCover) {
  // Dot a spans x [19.25, 20.75) and covers pixels 19 and 20; dot b [20.25, 21.75)
  // covers 20 and 21; both lie in row 30 ([29.75, 31.25) holds 30.5 only).
  const Drawn d({{20.0, 30.5, SiteClass::value, 100}, {21.0, 30.5, SiteClass::value, 200}}, Aggregate::mean, 0.75);
  EXPECT_EQ(hex(d.at(19, 30)), hex(kViridis[100]));
  EXPECT_EQ(hex(d.at(20, 30)), hex(kViridis[150]));
  EXPECT_EQ(hex(d.at(21, 30)), hex(kViridis[200]));
  EXPECT_EQ(hex(d.at(22, 30)), hex(kWhite));
  EXPECT_EQ(hex(d.at(20, 29)), hex(kWhite));
  EXPECT_EQ(d.drawn().crowded, 1u);
}

// Discs: inside them, each pixel in the colour of the aggregate of the discs that reach
// into it.
TEST(CrowdedPixels, DiscsShowTheAggregateOfThoseReachingIntoAPixel) {
  // Three sites at one place, disc x (47.5, 53.5); a fourth, disc x (51.5, 57.5).
  const std::vector<Site> sites = {{50.5, 50.5, SiteClass::value, 10}, {50.5, 50.5, SiteClass::value, 20},
                                   {50.5, 50.5, SiteClass::value, 60}, {54.5, 50.5, SiteClass::value, 100}};
  const struct {
    Aggregate a;
    std::uint32_t alone3, all4, alone1;
  } cases[] = {{Aggregate::mean, kViridis[30], kViridis[47], kViridis[100]},
               {Aggregate::min, kViridis[10], kViridis[10], kViridis[100]},
               {Aggregate::max, kViridis[60], kViridis[100], kViridis[100]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(plot::aggregate_name(c.a));
    const Drawn d(sites, c.a, 3);
    EXPECT_EQ(hex(d.at(49, 50)), hex(c.alone3));
    EXPECT_EQ(hex(d.at(50, 50)), hex(c.alone3));
    EXPECT_EQ(hex(d.at(52, 50)), hex(c.all4));
    EXPECT_EQ(hex(d.at(56, 50)), hex(c.alone1));
    EXPECT_TRUE(d.drawn().repeats_aggregated);
  }
}

// A grid of 4 x 2 cells over 2 x 1 pixels: each pixel shows the aggregate of its 2 x 2
// cells, a cell of two sites the later one, a cell without a site nothing.
TEST(CrowdedPixels, GridFinerThanThePixelsShowsTheAggregateOfEachPixelsCells) {
  constexpr SiteClass V = SiteClass::value;
  // Cells at x 0..3, y 0..1 (a unit apart); the area (10, 10) 2 x 1 pixels.
  const plot::SiteGrid grid{{0, 10000, 4}, {0, 10000, 2}};
  const std::vector<Site> sites = {
      {0, 0, V, 10}, {1, 0, V, 20}, {0, 1, V, 30}, {1, 1, V, 100},                            // pixel (10, 10)
      {2, 0, V, 50}, {3, 0, SiteClass::no_level, 1}, {3, 1, V, 200}, {3, 1, V, 70},          // pixel (11, 10)
  };
  const plot::PlotArea area{10, 10, 2, 1, {-0.5, 3.5}, {-0.5, 1.5}};
  const struct {
    Aggregate a;
    std::uint32_t left, right;
  } cases[] = {{Aggregate::mean, kViridis[40], kViridis[60]},
               {Aggregate::min, kViridis[10], kViridis[50]},
               {Aggregate::max, kViridis[100], kViridis[70]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(plot::aggregate_name(c.a));
    const Drawn d(sites, c.a, 0, grid, area);
    EXPECT_EQ(hex(d.at(10, 10)), hex(c.left));
    EXPECT_EQ(hex(d.at(11, 10)), hex(c.right));
    EXPECT_EQ(hex(d.at(12, 10)), hex(kWhite));
    EXPECT_EQ(hex(d.at(10, 11)), hex(kWhite));
    EXPECT_EQ(d.drawn().repeated, 1u);
    EXPECT_EQ(d.drawn().crowded, 2u);
  }
}

}  // namespace
