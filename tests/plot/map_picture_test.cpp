// Maps that tell the truth, each rendered back by a renderer of its own (rsvg-convert
// for SVG, pdftoppm for PDF) and checked pixel by pixel against the published viridis
// table: crisp cells, a legend inside the picture, a logarithmic scale for wide T, dots
// that do not hide each other, markers under values, and dense layers of a sane size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "io/record_layout.h"
#include "picture_check.h"
#include "plot/map_plot.h"
#include "support/program_run.h"


namespace {

using picture_check::close_to;
using picture_check::default_aspect;
using picture_check::kViridis;
using picture_check::Picture;
using picture_check::rgb;
using picture_check::text;

constexpr std::uint32_t kRed = 0xd92626;   // a field of asterisks
constexpr std::uint32_t kGrey = 0x9e9e9e;  // the marker 1.0

// A result file of these lines, written through the programs' own line layouts: five
// values a line make a .RES line, three a .PER line.
std::string write_result(const testing_support::TempDir& dir, const std::string& name,
                         const std::vector<std::vector<float>>& lines) {
  std::string bytes, line;
  for (const auto& v : lines) {
    io::format_record(v.size() == 5 ? drevok::description().result_layout() : fanlir::description().result_layout(), v, line);
    bytes += line + "\r\n";
  }
  dir.write(name, bytes);
  return (dir.path() / name).string();
}

// A picture drawn by gst-plot and rendered back to PNG by the renderer of its kind.
struct Rendered {
  std::string png;
  bool ok;
};
Rendered draw_and_render(const testing_support::TempDir& dir, plot::MapRequest r, const std::string& kind) {
  r.output = (dir.path() / ("map." + kind)).string();
  plot::draw_map(r);
  const std::string png = (dir.path() / ("back-from-" + kind + ".png")).string();
  const bool ok = kind == "svg" ? picture_check::rsvg_to_png(r.output, png) : picture_check::pdftoppm_to_png(r.output, png);
  return {png, ok};
}

plot::MapRequest request(const std::string& result) {
  plot::MapRequest r;
  r.result_file = result;
  return r;
}

// A deterministic stream of numbers in [0, 1).
struct Lcg {
  std::uint64_t s = 12345;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

// Cells of a grid, some of asterisks beside cells of values: every pixel of a cell, up to
// 1.5 units from its edges, shows the cell's own colour; nothing bleeds into a neighbour.
TEST(MapPicture, CellsAreCrispInEveryRenderer) {
  testing_support::TempDir dir;
  struct Cell {
    float col, row;
    float B;  // 5000 is written as asterisks
  };
  const std::vector<Cell> cells = {{0, 0, 2.0f}, {1, 0, 5000}, {2, 0, 3.0f},  {3, 0, 2.5f},
                                   {0, 1, 5000}, {1, 1, 4.0f}, {2, 1, 5000},  {3, 1, 2.25f},
                                   {0, 2, 3.5f}, {1, 2, 2.75f}, {2, 2, 5000}, {3, 2, 3.25f}};
  std::vector<std::vector<float>> lines;
  for (const Cell& c : cells) lines.push_back({40.0f + c.row, 8.0f + c.col, c.B, c.B, c.B});
  const std::string res = write_result(dir, "GRID.RES", lines);
  const plot::MapData d = plot::read_map_data(res, std::nullopt, false);
  const plot::MapLayout m = plot::map_layout(d, plot::MapStyle::automatic, default_aspect(d));
  ASSERT_TRUE(m.grid);
  for (const std::string kind : {"svg", "pdf"}) {
    SCOPED_TRACE(kind);
    const Rendered r = draw_and_render(dir, request(res), kind);
    ASSERT_TRUE(r.ok) << "renderer failed";
    const Picture pic(r.png);
    ASSERT_TRUE(pic.ok());
    for (const Cell& c : cells) {
      const std::uint32_t want = c.B == 5000 ? kRed : kViridis[picture_check::linear_step(c.B, 2.0, 4.0)];
      // The cell's square on the picture: AL 8 to 11 across, AF 42 down to 40.
      const double left = m.area.to_x(7.5 + c.col), right = m.area.to_x(8.5 + c.col);
      const double top = m.area.to_y(40.5 + c.row), bottom = m.area.to_y(39.5 + c.row);
      int wrong = 0;
      for (double y = top + 1.5; y < bottom - 1.5; y += 1)
        for (double x = left + 1.5; x < right - 1.5; x += 1)
          if (!close_to(pic.at(x, y), rgb(want))) ++wrong;
      EXPECT_EQ(wrong, 0) << "cell " << c.col << "," << c.row << ": pixels off its colour " << text(rgb(want))
                          << ", e.g. " << text(pic.at(left + 2, top + 2));
    }
  }
}

// Values so wide that the range's text would run past the picture: every pixel of the
// picture's last columns stays white, and the legend below the bar is drawn.
TEST(MapPicture, LegendRangeStaysInsideThePicture) {
  testing_support::TempDir dir;
  const std::string per = write_result(dir, "WIDE.PER", {{40.0f, 8.0f, -99999992.0f},
                                                         {41.0f, 9.5f, 999999936.0f},
                                                         {40.5f, 8.7f, 12345678.0f}});
  const Rendered r = draw_and_render(dir, request(per), "svg");
  ASSERT_TRUE(r.ok);
  const Picture pic(r.png);
  ASSERT_TRUE(pic.ok());
  const plot::MapLayout m = plot::map_layout(plot::read_map_data(per, std::nullopt, false), plot::MapStyle::automatic,
                                             default_aspect(plot::read_map_data(per, std::nullopt, false)));
  int inked_at_edge = 0, inked_below_bar = 0;
  for (int y = 0; y < pic.height(); ++y) {
    for (int x = pic.width() - 4; x < pic.width(); ++x)
      if (!close_to(pic.at(x, y), {1, 1, 1}, 8)) ++inked_at_edge;
    if (y > m.bar.y + m.bar.h + 8 && y < m.bar.y + m.bar.h + 50)
      for (int x = static_cast<int>(m.bar.x) - 10; x < pic.width(); ++x)
        if (!close_to(pic.at(x, y), {1, 1, 1}, 8)) ++inked_below_bar;
  }
  EXPECT_EQ(inked_at_edge, 0);
  EXPECT_GT(inked_below_bar, 100) << "the range under the colour bar is missing";
}

// T from 1 to 3.4e8: by default on a logarithmic scale, each site in the colour of its
// logarithm's step; asked for, on a linear one, where nearly all share the first step.
TEST(MapPicture, WideTOnALogarithmicScale) {
  testing_support::TempDir dir;
  const std::vector<float> T = {1, 10, 100, 1000, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 3.4e8f};
  std::vector<std::vector<float>> lines;
  for (std::size_t i = 0; i < T.size(); ++i) lines.push_back({40.0f + static_cast<float>(i % 4), 8.0f + static_cast<float>(i) * 0.7f, T[i]});
  const std::string per = write_result(dir, "WIDE.PER", lines);
  const plot::MapData d = plot::read_map_data(per, std::nullopt, false);
  const plot::MapLayout m = plot::map_layout(d, plot::MapStyle::points, default_aspect(d));
  for (plot::ScaleChoice scale : {plot::ScaleChoice::automatic, plot::ScaleChoice::linear}) {
    const bool log = scale == plot::ScaleChoice::automatic;
    SCOPED_TRACE(log ? "default scale" : "--scale linear");
    plot::MapRequest q = request(per);
    q.style = plot::MapStyle::points;
    q.scale = scale;
    const Rendered r = draw_and_render(dir, q, "svg");
    ASSERT_TRUE(r.ok);
    const Picture pic(r.png);
    ASSERT_TRUE(pic.ok());
    for (std::size_t i = 0; i < T.size(); ++i) {
      const int k = log ? picture_check::log_step(T[i], 1, 3.4e8) : picture_check::linear_step(T[i], 1, 3.4e8);
      const plot::Rgb got = pic.at(m.area.to_x(lines[i][1]), m.area.to_y(lines[i][0]));
      EXPECT_TRUE(close_to(got, rgb(kViridis[k]))) << "T " << T[i] << ": pixel " << text(got) << ", step " << k;
    }
  }
  EXPECT_FALSE(plot::colour_scale(plot::read_map_data(std::string(GST_SOURCE_DIR) + "/examples/expected/LEVELS.RES",
                                                      std::nullopt, false),
                                  plot::ScaleChoice::automatic, "LEVELS.RES")
                   .log)
      << "B stays on a linear scale";
}

// A thousand scattered sites with a marker beside every fifth: dots sized by how closely
// the sites lie hide few sites' centres, and no marker covers a value.
TEST(MapPicture, DotsSizedByDensityWithMarkersUnderValues) {
  testing_support::TempDir dir;
  Lcg rnd;
  std::vector<std::vector<float>> lines;
  std::vector<std::size_t> beside_marker;
  for (int i = 0; i < 1000; ++i) {
    const float AF = 40.0f + static_cast<float>(std::lround(rnd.next() * 50000)) / 10000;
    const float AL = 8.0f + static_cast<float>(std::lround(rnd.next() * 60000)) / 10000;
    const float B = 1.5f + static_cast<float>((i * 37) % 1000) / 1000;
    lines.push_back({AF, AL, B, B, B});
    if (i % 5 == 0) {  // a marker about 2.4 units to the right, its dot overlapping the site's
      beside_marker.push_back(lines.size() - 1);
      lines.push_back({AF, AL + 0.025f, 1.0f, 1.0f, 1.0f});
    }
  }
  // The written values, as the picture places them.
  const std::string res = write_result(dir, "SCATTER.RES", lines);
  const plot::MapData d = plot::read_map_data(res, std::nullopt, false);
  ASSERT_EQ(d.x.size(), lines.size());
  // Stretched over the area, as the spacing above is laid out for.
  const plot::MapLayout m = plot::map_layout(d, plot::MapStyle::automatic);
  ASSERT_FALSE(m.grid);
  plot::MapRequest q = request(res);
  q.aspect = plot::AspectChoice::fill;
  const Rendered r = draw_and_render(dir, q, "svg");
  ASSERT_TRUE(r.ok);
  const Picture pic(r.png);
  ASSERT_TRUE(pic.ok());
  auto shows_own_colour = [&](std::size_t i) {
    const int k = picture_check::linear_step(d.v[i], d.vmin, d.vmax);
    return close_to(pic.at(m.area.to_x(d.x[i]), m.area.to_y(d.y[i])), rgb(kViridis[k]));
  };
  int values = 0, seen = 0;
  for (std::size_t i = 0; i < d.x.size(); ++i)
    if (d.v[i] != 1.0f) ++values, seen += shows_own_colour(i);
  EXPECT_GE(seen, values * 95 / 100) << "sites whose centre shows their colour: " << seen << " of " << values;
  int covered = 0;
  for (std::size_t i : beside_marker) covered += !shows_own_colour(i);
  EXPECT_LE(covered, 5) << "of " << beside_marker.size() << " sites beside a marker";
  // Each marker still shows beside the dot of its site: some pixel of its dot is grey.
  int hidden = 0;
  for (std::size_t i : beside_marker) {
    const double cx = m.area.to_x(d.x[i + 1]), cy = m.area.to_y(d.y[i + 1]);
    bool grey = false;
    for (double y = cy - m.radius; y <= cy + m.radius; y += 1)
      for (double x = cx - m.radius; x <= cx + m.radius; x += 1) grey = grey || close_to(pic.at(x, y), rgb(kGrey));
    hidden += !grey;
  }
  EXPECT_LE(hidden, 5) << "of " << beside_marker.size() << " markers";
}

// A hundred thousand scattered sites: in SVG and PDF the layer of dots is a bitmap of the
// plot area, so the file stays small, and it shows each band of values in its colour.
TEST(MapPicture, DenseScatterStaysSmallInVectorOutputs) {
  testing_support::TempDir dir;
  Lcg rnd;
  std::vector<std::vector<float>> lines;
  for (int i = 0; i < 100000; ++i) {
    const float AL = 8.0f + static_cast<float>(std::lround(rnd.next() * 100000)) / 10000;  // 8 to 18
    const float AF = 40.0f + static_cast<float>(std::lround(rnd.next() * 50000)) / 10000;
    const float B = static_cast<float>(static_cast<int>(AL) - 8) / 2 + 2;  // bands a unit of AL wide
    lines.push_back({AF, AL, B, B, B});
  }
  const std::string res = write_result(dir, "DENSE.RES", lines);
  const plot::MapData d = plot::read_map_data(res, std::nullopt, false);
  const plot::MapLayout m = plot::map_layout(d, plot::MapStyle::automatic, default_aspect(d));
  ASSERT_FALSE(m.grid);
  for (const std::string kind : {"svg", "pdf"}) {
    SCOPED_TRACE(kind);
    const Rendered r = draw_and_render(dir, request(res), kind);
    EXPECT_LT(std::filesystem::file_size(dir.path() / ("map." + kind)), 2'000'000u);
    ASSERT_TRUE(r.ok);
    const Picture pic(r.png);
    ASSERT_TRUE(pic.ok());
    // Inside each band, away from its edges: many pixels covered by dots show exactly the
    // band's colour (the rest are partly white), none the colour of another band.
    for (int band = 0; band < 10; ++band) {
      SCOPED_TRACE("band " + std::to_string(band));
      int own = 0, others = 0;
      for (double y = m.area.to_y(44.5); y < m.area.to_y(40.5); y += 1)
        for (double x = m.area.to_x(8.2 + band); x < m.area.to_x(8.8 + band); x += 1)
          for (int other = 0; other < 10; ++other) {
            const std::uint32_t c = kViridis[picture_check::linear_step(static_cast<double>(other) / 2 + 2, 2, 6.5)];
            if (close_to(pic.at(x, y), rgb(c))) (other == band ? own : others) += 1;
          }
      EXPECT_GT(own, 1000);
      EXPECT_EQ(others, 0);
    }
  }
}

}  // namespace

namespace {

// A smooth field on a 100 x 100 grid, drawn to PDF and SVG and rendered at a scale other
// than one pixel per unit (pdftoppm at 150 dpi, rsvg-convert zoomed 1.5 times): no pixel
// of the plot area is brighter than its neighbours on both sides, across or down, as the
// hairlines between cells drawn side by side are.
TEST(MapPicture, NoSeamsBetweenCellsInVectorOutputs) {
  testing_support::TempDir dir;
  std::vector<std::vector<float>> lines;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const float B = static_cast<float>(std::round((5 + std::sin(i / 33.0) * std::cos(j / 50.0)) * 1e4) / 1e4);
      lines.push_back({40.0f + static_cast<float>(i) / 10, 5.0f + static_cast<float>(j) / 10, B, B, B});
    }
  const std::string res = write_result(dir, "SMOOTH.RES", lines);
  const plot::MapData d = plot::read_map_data(res, std::nullopt, false);
  const plot::MapLayout m = plot::map_layout(d, plot::MapStyle::automatic, default_aspect(d));
  ASSERT_TRUE(m.grid);
  for (const std::string kind : {"svg", "pdf"}) {
    SCOPED_TRACE(kind);
    plot::MapRequest q = request(res);
    q.output = (dir.path() / ("smooth." + kind)).string();
    plot::draw_map(q);
    const std::string png = (dir.path() / ("smooth-" + kind + ".png")).string();
    const double k = kind == "svg" ? 1.5 : 150.0 / 72;
    ASSERT_TRUE(kind == "svg" ? picture_check::rsvg_to_png(q.output, png, k) : picture_check::pdftoppm_to_png(q.output, png, 150));
    const Picture pic(png);
    ASSERT_TRUE(pic.ok());
    auto light = [&](double x, double y) {
      const plot::Rgb c = pic.at(x, y);
      return (c.r + c.g + c.b) * 255;
    };
    long seams = 0, pixels = 0;
    for (double y = std::ceil(m.area.y * k) + 2; y < (m.area.y + m.area.h) * k - 2; y += 1)
      for (double x = std::ceil(m.area.x * k) + 2; x < (m.area.x + m.area.w) * k - 2; x += 1) {
        const double v = light(x, y);
        ++pixels;
        if ((v > light(x - 1, y) + 12 && v > light(x + 1, y) + 12) || (v > light(x, y - 1) + 12 && v > light(x, y + 1) + 12))
          ++seams;
      }
    EXPECT_EQ(seams, 0) << "of " << pixels << " pixels of the plot area";
  }
}

}  // namespace

namespace {

// The colour maps at their ends and middle, against the published colours: viridis's,
// cividis's, magma's, inferno's and plasma's tables, ColorBrewer's RdBu (0.05: halfway
// between its first two classes), the diverging map's blue, grey and red (Moreland's),
// and each reversed.
TEST(ColourMap, EndsAndMiddleAsPublished) {
  struct Case {
    plot::ColourMapName map;
    double t;
    std::uint32_t want;
  };
  const Case cases[] = {{plot::ColourMapName::viridis, 0, 0x440154},  {plot::ColourMapName::viridis, 1, 0xfde725},
                        {plot::ColourMapName::cividis, 0, 0x00224e},  {plot::ColourMapName::cividis, 0.5, 0x7d7c78},
                        {plot::ColourMapName::cividis, 1, 0xfee838},
                        {plot::ColourMapName::coolwarm, 0, 0x3b4cc0}, {plot::ColourMapName::coolwarm, 0.5, 0xdddddd},
                        {plot::ColourMapName::coolwarm, 1, 0xb40426},
                        {plot::ColourMapName::magma, 0, 0x000004},    {plot::ColourMapName::magma, 1, 0xfcfdbf},
                        {plot::ColourMapName::inferno, 0, 0x000004},  {plot::ColourMapName::inferno, 1, 0xfcffa4},
                        {plot::ColourMapName::plasma, 0, 0x0d0887},   {plot::ColourMapName::plasma, 1, 0xf0f921},
                        {plot::ColourMapName::RdBu, 0, 0x67001f},     {plot::ColourMapName::RdBu, 0.5, 0xf7f7f7},
                        {plot::ColourMapName::RdBu, 1, 0x053061},     {plot::ColourMapName::RdBu, 0.05, 0x8c0d25},
                        {plot::ColourMapName::viridis_r, 0, 0xfde725}, {plot::ColourMapName::magma_r, 1, 0x000004},
                        {plot::ColourMapName::RdBu_r, 0, 0x053061},   {plot::ColourMapName::coolwarm_r, 0, 0xb40426},
                        {plot::ColourMapName::cividis_r, 1, 0x00224e}, {plot::ColourMapName::inferno_r, 0, 0xfcffa4},
                        {plot::ColourMapName::plasma_r, 0, 0xf0f921}};
  for (const Case& c : cases) {
    const plot::Rgb got = plot::colour_of(c.map, c.t);
    EXPECT_TRUE(close_to(got, rgb(c.want), 2)) << "t " << c.t << ": " << text(got) << ", want " << text(rgb(c.want));
  }
}

}  // namespace
