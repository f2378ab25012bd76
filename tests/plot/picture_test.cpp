// What a person sees: the example's map and a block's curve plot rendered to PNG (and the
// map to SVG, rendered back by rsvg-convert), checked pixel by pixel: the map against
// literal colours of the published viridis table, the curves against the result files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "picture_check.h"
#include "plot/curve_plot.h"
#include "plot/level_curves.h"
#include "plot/map_plot.h"
#include "support/program_run.h"

// Under LeakSanitizer: fontconfig, which cairo loads for text, keeps its configuration
// until the process ends (the same list as lsan.supp, for the programs run from tests).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using picture_check::default_aspect;
using picture_check::close_to;
using picture_check::kViridis;
using picture_check::Picture;
using picture_check::rgb;
using picture_check::text;

const std::string kExamples = std::string(GST_SOURCE_DIR) + "/examples";

// The numbers of each line of a result file, read with the C library.
std::vector<std::vector<float>> result_values(const std::string& path) {
  std::vector<std::vector<float>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<float> v(5);
    int n = std::sscanf(line.c_str(), "%f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4]);
    v.resize(static_cast<std::size_t>(n));
    rows.push_back(v);
  }
  return rows;
}

// The sites of the example's LEVELS.RES and the colour each must show: the viridis entry
// of its B's step on the range of B, 4.6667 to 6.375, or the grey of the marker 1.0.
struct Site {
  float AF, AL;
  std::uint32_t colour;
};
constexpr std::uint32_t kGrey = 0x9e9e9e;
const Site kLevelSites[] = {
    {47.25f, 8.5f, 0x3e4a89},    // B 5.05, step 57
    {47.5f, 9.0f, 0x443983},     // B 4.95, step 42
    {47.75f, 9.5f, 0x34618d},    // B 5.1875, step 78
    {38.75f, -9.25f, 0x440154},  // B 4.6667, step 0
    {38.5f, -9.0f, kGrey},       // B 1.0, the marker
    {38.25f, -8.75f, 0x471365},  // B 4.75, step 12
    {46.5f, 10.25f, 0x8ed645},   // B 6.0833, step 212
    {46.25f, 10.75f, 0x2ab07f},  // B 5.75, step 162
    {46.0f, 11.25f, 0xfde725},   // B 6.375, step 255
};

// Each site in its colour, and the colour bar's 256 rows, bottom up, in the 256 entries
// of the viridis table.
void expect_example_map(const Picture& pic) {
  ASSERT_TRUE(pic.ok());
  ASSERT_EQ(pic.width(), 960);
  const plot::MapData d = plot::read_map_data(kExamples + "/expected/LEVELS.RES", std::nullopt, false);
  const plot::MapLayout m = plot::map_layout(d, plot::MapStyle::automatic, default_aspect(d));
  for (const Site& s : kLevelSites) {
    const plot::Rgb got = pic.at(m.area.to_x(s.AL), m.area.to_y(s.AF));
    EXPECT_TRUE(close_to(got, rgb(s.colour))) << "site AF " << s.AF << " AL " << s.AL << ": pixel " << text(got)
                                              << ", want " << text(rgb(s.colour));
  }
  ASSERT_EQ(m.bar.h, 256);
  for (int k = 0; k < 256; ++k) {
    const plot::Rgb got = pic.at(m.bar.x + m.bar.w / 2, m.bar.y + m.bar.h - 1 - k);
    EXPECT_TRUE(close_to(got, rgb(kViridis[k]))) << "colour bar step " << k << ": pixel " << text(got) << ", want "
                                                 << text(rgb(kViridis[k]));
  }
}

plot::MapRequest example_map(const std::string& output) {
  plot::MapRequest r;
  r.result_file = kExamples + "/expected/LEVELS.RES";
  r.output = output;
  return r;
}

TEST(MapPicture, PngShowsEachSiteInItsColour) {
  testing_support::TempDir dir;
  const std::string png = (dir.path() / "levels.png").string();
  plot::draw_map(example_map(png));
  expect_example_map(Picture(png));
}

TEST(MapPicture, SvgRenderedByRsvgShowsTheSamePixels) {
  testing_support::TempDir dir;
  const std::string svg = (dir.path() / "levels.svg").string();
  const std::string png = (dir.path() / "from-svg.png").string();
  plot::draw_map(example_map(svg));
  ASSERT_TRUE(picture_check::rsvg_to_png(svg, png));
  expect_example_map(Picture(png));
}

// The crossings marked on a block's plot lie, on the threshold line, at the x positions of
// B, BL and BR in the block's line of LEVELS.RES.
TEST(CurvePicture, CrossingsLieAtTheResultFileValues) {
  struct Case {
    const char* table;
    int block;
    std::size_t res_line;  // 0-based line of LEVELS.RES
  };
  const Case cases[] = {{"NORTH", 1, 0}, {"NORTH", 2, 1}, {"NORTH", 3, 2}, {"COAST", 1, 3},
                        {"COAST", 3, 5}, {"HIGHLAND", 1, 6}, {"HIGHLAND", 3, 8}};
  const auto rows = result_values(kExamples + "/expected/LEVELS.RES");
  const plot::CurveQuestion q{&drevok::description(), {100.0f, 20.0f}};
  const auto curves = plot::make_curves(q);
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " block " + std::to_string(c.block));
    const std::string table = kExamples + "/data/" + c.table + ".GST";
    const std::string png = (dir.path() / "curve.png").string();
    plot::BlockChoice choice{c.block, false, 0.0f, 0.0f};
    plot::draw_curves({table, png, choice, q, std::nullopt, std::nullopt, {}});
    const plot::CurveBlock b = plot::read_curve_block(table, choice, *curves);
    const plot::PlotArea a = plot::curve_layout(b, *curves, plot::block_title(table, b), std::nullopt).area;
    Picture pic(png);
    ASSERT_TRUE(pic.ok());
    // Centres of the runs of the crossing colour along the threshold line.
    const plot::Rgb mark{plot::kCrossingRgb[0], plot::kCrossingRgb[1], plot::kCrossingRgb[2]};
    auto close_to = [](plot::Rgb got, plot::Rgb want) { return picture_check::close_to(got, want, 3); };
    const double y = a.to_y(5.0);
    std::vector<double> centres;
    for (int x = static_cast<int>(a.x), start = -1; x <= static_cast<int>(a.x + a.w); ++x) {
      bool in = close_to(pic.at(x, y), mark);
      if (in && start < 0) start = x;
      if (!in && start >= 0) centres.push_back((start + x - 1) / 2.0), start = -1;
    }
    const std::vector<float>& r = rows[c.res_line];
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_NEAR(centres[0], a.to_x(r[3]), 1.0) << "BL " << r[3];
    EXPECT_NEAR(centres[1], a.to_x(r[2]), 1.0) << "B " << r[2];
    EXPECT_NEAR(centres[2], a.to_x(r[4]), 1.0) << "BR " << r[4];
  }
}

}  // namespace

namespace {

// Renders a block's curves to SVG and back to PNG through rsvg-convert.
std::string curves_through_rsvg(const testing_support::TempDir& dir, const std::string& table, plot::BlockChoice choice,
                                const plot::CurveQuestion& q) {
  const std::string svg = (dir.path() / "curves.svg").string(), png = (dir.path() / "curves.png").string();
  plot::draw_curves({kExamples + "/data/" + table + ".GST", svg, choice, q, std::nullopt, std::nullopt, {}});
  EXPECT_TRUE(picture_check::rsvg_to_png(svg, png));
  return png;
}

bool inked(plot::Rgb c) { return !close_to(c, {1, 1, 1}, 40); }

// The legend draws each line as the picture does: the threshold, BALL and the count
// assumed before row 1 dashed (ink and gaps along the stroke), the curves solid.
TEST(CurvePicture, LegendStrokesDashedWhereTheLinesAre) {
  struct Case {
    const char* table;
    plot::CurveQuestion q;
    std::vector<bool> dashed;  // each legend line's
  };
  const Case cases[] = {
      {"NORTH", {&drevok::description(), {100.0f, 20.0f}}, {false, false, false, true}},
      {"HIGHLAND", {&fanlir::description(), {100.0f, 5.0f}}, {false, true, true, false}},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const plot::BlockChoice choice{1, false, 0.0f, 0.0f};
    const Picture pic(curves_through_rsvg(dir, c.table, choice, c.q));
    ASSERT_TRUE(pic.ok());
    const std::string table = kExamples + "/data/" + c.table + ".GST";
    const auto curves = plot::make_curves(c.q);
    const plot::CurveBlock b = plot::read_curve_block(table, choice, *curves);
    const plot::CurveLayout layout = plot::curve_layout(b, *curves, plot::block_title(table, b), std::nullopt);
    ASSERT_TRUE(layout.legend);
    const plot::LegendLayout& legend = *layout.legend;
    ASSERT_EQ(legend.strokes.size(), c.dashed.size());
    for (std::size_t i = 0; i < c.dashed.size(); ++i) {
      const plot::Stroke& s = legend.strokes[i];
      int changes = 0, ink = 0;
      for (double x = s.x0 + 1; x < s.x1 - 1; x += 1) {
        ink += inked(pic.at(x, s.y));
        changes += inked(pic.at(x, s.y)) != inked(pic.at(x + 1, s.y));
      }
      EXPECT_GT(ink, 5) << "legend line " << i << " has no stroke";
      EXPECT_EQ(changes >= 2, c.dashed[i]) << "legend line " << i << ": " << changes << " changes between ink and gap";
    }
  }
}

// The labels of B, BL and BR stand where no curve runs: inside each label's box no
// pixel has a curve's colour, and the label's red text is there.
TEST(CurvePicture, CrossingLabelsClearOfTheCurves) {
  const plot::CurveQuestion q{&drevok::description(), {100.0f, 20.0f}};
  const plot::LevelCurves curves(q);
  testing_support::TempDir dir;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  for (const char* table : {"NORTH", "COAST", "HIGHLAND"})
    for (int block = 1; block <= 3; ++block) {
      SCOPED_TRACE(std::string(table) + " block " + std::to_string(block));
      const plot::BlockChoice choice{block, false, 0.0f, 0.0f};
      const Picture pic(curves_through_rsvg(dir, table, choice, q));
      ASSERT_TRUE(pic.ok());
      const std::string path = kExamples + "/data/" + table + ".GST";
      const plot::CurveBlock b = plot::read_curve_block(path, choice, curves);
      const plot::CurveLayout layout = plot::curve_layout(b, curves, plot::block_title(path, b), std::nullopt);
      const plot::PlotArea& a = layout.area;
      for (const plot::Label& l : curves.crossing_labels(cr, a, b, layout.legend->box)) {
        int curve = 0, text = 0;
        for (double y = l.y; y < l.y + l.h; y += 1)
          for (double x = l.x; x < l.x + l.w; x += 1) {
            const plot::Rgb p = pic.at(x, y);
            for (const plot::Rgb& c : plot::kCurveColours) curve += close_to(p, c, 6);
            text += close_to(p, {plot::kCrossingRgb[0], plot::kCrossingRgb[1], plot::kCrossingRgb[2]}, 6);
          }
        EXPECT_EQ(curve, 0) << "label " << l.text;
        EXPECT_GT(text, 10) << "label " << l.text;
      }
    }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

}  // namespace

namespace {

// Crossings close together: each label of B, BL and BR stands nearer its own mark (on
// the threshold line, at the result's value) than any other mark.
TEST(CurvePicture, CrossingLabelsBesideTheirOwnMarks) {
  // CUMG of one block's rows from class 20 in steps of 2: two crossings about a class apart.
  const char* const cases[] = {"400,300,200,150,100,70,50,40,30,20,12,9,5.5,5,1",
                               "40,9,5.5,5,1",
                               "400,300,200,150,100,70,50,40,30,20,12,6,5.1,1"};
  const plot::CurveQuestion q{&drevok::description(), {100.0f, 20.0f}};
  const plot::LevelCurves curves(q);
  testing_support::TempDir dir;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  for (const char* cumg : cases) {
    SCOPED_TRACE(cumg);
    std::vector<double> c;
    for (const char* p = cumg; *p;) {
      char* end = nullptr;
      c.push_back(std::strtod(p, &end));
      p = *end ? end + 1 : end;
    }
    std::string table = "CLOSE\r\n  20.0   2.0\r\n CLASS NONC CUMG\r\n  40.00  10.00\r\n";
    for (std::size_t j = 0; j < c.size(); ++j) {
      char row[96];
      std::snprintf(row, sizeof row, " %5.2f  %6.1f  %6.1f  0.0000  0.0000  0.0000\r\n", 21.0 + 2.0 * static_cast<double>(j),
                    c[j] - (j + 1 < c.size() ? c[j + 1] : 0.0), c[j]);
      table += row;
    }
    dir.write("CLOSE.GST", table);
    const plot::CurveBlock b = plot::read_curve_block((dir.path() / "CLOSE.GST").string(), {1, false, 0, 0}, curves);
    const plot::CurveLayout layout = plot::curve_layout(b, curves, "CLOSE", std::nullopt);
    const plot::PlotArea& a = layout.area;
    const std::vector<plot::Label> labels = curves.crossing_labels(cr, a, b, layout.legend->box);
    ASSERT_EQ(labels.size(), 3u);
    // The marks, by the label's name: B, BL, BR at their values on the threshold 100/20.
    std::vector<std::pair<std::string, plot::Point>> marks;
    for (std::size_t i = 0; i < 3; ++i)
      marks.push_back({i == 0 ? "B " : i == 1 ? "BL " : "BR ", {a.to_x(b.result[2 + i]), a.to_y(5.0)}});
    for (const plot::Label& l : labels) {
      auto distance = [&](plot::Point p) {
        return std::hypot(p.x - std::clamp(p.x, l.x, l.x + l.w), p.y - std::clamp(p.y, l.y, l.y + l.h));
      };
      std::string nearest;
      double best = HUGE_VAL;
      for (const auto& [name, p] : marks)
        if (distance(p) < best) best = distance(p), nearest = name;
      EXPECT_TRUE(l.text.starts_with(nearest)) << "label '" << l.text << "' stands nearest the mark of " << nearest;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

}  // namespace

namespace {

// On a small page the labels of close crossings cannot all stand nearest their own
// marks: one that does not is joined to its own mark by a line in the marks' colour.
TEST(CurvePicture, ALabelAwayFromItsMarkIsJoinedToIt) {
  const plot::CurveQuestion q{&drevok::description(), {100.0f, 20.0f}};
  plot::LevelCurves curves(q);
  plot::FigureStyle fig;
  fig.width = 12 / 2.54 * 72, fig.height = 8 / 2.54 * 72, fig.physical = true, fig.font = 8;
  plot::style_curves(curves, fig);
  const plot::CurveBlock b = plot::read_curve_block(kExamples + "/data/NORTH.GST", {1, false, 0, 0}, curves);
  const plot::CurveLayout layout = plot::curve_layout(b, curves, "NORTH.GST", std::nullopt, fig);
  const plot::PlotArea& a = layout.area;
  constexpr double kScale = 8;  // the leader, 0.5 pt wide at least, is 4 pixels wide here
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(fig.width * kScale),
                                                        static_cast<int>(fig.height * kScale));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, kScale, kScale);
  const std::vector<plot::Label> labels = curves.crossing_labels(cr, a, b, layout.legend->box);
  curves.draw(cr, a, b, layout.legend->box);
  cairo_surface_flush(surface);
  ASSERT_EQ(labels.size(), 3u);
  int leaders = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const plot::Label& l = labels[i];
    const plot::Point mark{a.to_x(b.result[2 + i]), a.to_y(5.0)};
    auto distance = [&](plot::Point p) {
      return std::hypot(p.x - std::clamp(p.x, l.x, l.x + l.w), p.y - std::clamp(p.y, l.y, l.y + l.h));
    };
    bool nearest = true;
    for (std::size_t j = 0; j < 3; ++j)
      if (j != i && distance({a.to_x(b.result[2 + j]), a.to_y(5.0)}) <= distance(mark)) nearest = false;
    if (nearest) continue;
    ++leaders;
    EXPECT_TRUE(l.leader) << "label '" << l.text << "' stands as near another mark and has no leader";
    // The leader's middle, between the box's nearest point and the mark's dot (radius 4).
    const plot::Point to{std::clamp(mark.x, l.x, l.x + l.w), std::clamp(mark.y, l.y, l.y + l.h)};
    const double d = distance(mark), f = (4 + (d - 4) / 2) / d;
    const plot::Point mid{mark.x + (to.x - mark.x) * f, mark.y + (to.y - mark.y) * f};
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface)) +
                     static_cast<std::ptrdiff_t>(std::lround(mid.y * kScale)) * cairo_image_surface_get_stride(surface) / 4 +
                     std::lround(mid.x * kScale);
    const plot::Rgb got{((*px >> 16) & 255) / 255.0, ((*px >> 8) & 255) / 255.0, (*px & 255) / 255.0};
    EXPECT_TRUE(close_to(got, plot::kCrossing, 40)) << "no leader drawn from '" << l.text << "': " << text(got);
  }
  EXPECT_GE(leaders, 1) << "every label stands nearest its mark: the case shows nothing";
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
