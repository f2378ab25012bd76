// What a person sees: the example's map and a block's curve plot rendered to PNG (and the
// map to SVG, rendered back by rsvg-convert), checked pixel by pixel against the values
// in the result files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plot/colour_map.h"
#include "plot/curve_plot.h"
#include "plot/map_plot.h"
#include "support/program_run.h"

// Under LeakSanitizer: fontconfig, which cairo loads for text, keeps its configuration
// until the process ends (the same list as lsan.supp, for the programs run from tests).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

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

// A PNG file's pixels, read by cairo's PNG reader.
class Picture {
 public:
  explicit Picture(const std::string& path) : s_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Picture() { cairo_surface_destroy(s_); }
  bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s_); }
  plot::Rgb at(double x, double y) const {
    const unsigned char* row = cairo_image_surface_get_data(s_) +
                               static_cast<std::ptrdiff_t>(std::lround(y)) * cairo_image_surface_get_stride(s_);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[std::lround(x)];
    return {((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0};
  }

 private:
  cairo_surface_t* s_;
};

std::string text(plot::Rgb c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.0f, %.0f, %.0f)", c.r * 255, c.g * 255, c.b * 255);
  return buf;
}

bool close_to(plot::Rgb a, plot::Rgb b) {
  const double tol = 3.0 / 255;
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// Every site of LEVELS.RES shows, at its (AL, AF), the viridis colour of its B over the
// file's range of B, or the no-level grey for the marker 1.0.
void expect_sites_coloured(const Picture& pic) {
  ASSERT_TRUE(pic.ok());
  const auto rows = result_values(kExamples + "/expected/LEVELS.RES");
  ASSERT_EQ(rows.size(), 9u);
  float lo = 1e30f, hi = -1e30f;
  for (const auto& r : rows)
    if (r[2] != 1.0f) lo = std::min(lo, r[2]), hi = std::max(hi, r[2]);
  const plot::MapData d = plot::read_map_data(kExamples + "/expected/LEVELS.RES", std::nullopt, false);
  const plot::PlotArea a = plot::map_layout(d, plot::MapStyle::automatic).area;
  for (const auto& r : rows) {
    const plot::Rgb want = r[2] == 1.0f ? plot::kNoLevelColour
                                         : plot::viridis((plot::colour_bucket(r[2], lo, hi) + 0.5) / 256);
    const plot::Rgb got = pic.at(a.to_x(r[1]), a.to_y(r[0]));
    EXPECT_TRUE(close_to(got, want)) << "site AF " << r[0] << " AL " << r[1] << " B " << r[2] << ": pixel "
                                     << text(got) << ", colour map " << text(want);
  }
  // The ends of the scale are the ends of viridis: dark purple for the lowest B, yellow for
  // the highest.
  EXPECT_LT(plot::viridis((plot::colour_bucket(lo, lo, hi) + 0.5) / 256).g, 0.05);
  EXPECT_GT(plot::viridis((plot::colour_bucket(hi, lo, hi) + 0.5) / 256).r, 0.95);
}

TEST(MapPicture, PngShowsEachSiteInItsColour) {
  testing_support::TempDir dir;
  const std::string png = (dir.path() / "levels.png").string();
  plot::draw_map({kExamples + "/expected/LEVELS.RES", png, std::nullopt, false, std::nullopt, plot::MapStyle::automatic});
  expect_sites_coloured(Picture(png));
}

TEST(MapPicture, SvgRenderedByRsvgShowsTheSamePixels) {
  testing_support::TempDir dir;
  const std::string svg = (dir.path() / "levels.svg").string();
  const std::string png = (dir.path() / "from-svg.png").string();
  plot::draw_map({kExamples + "/expected/LEVELS.RES", svg, std::nullopt, false, std::nullopt, plot::MapStyle::automatic});
  const std::string command = "rsvg-convert -o '" + png + "' '" + svg + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << " (Debian package librsvg2-bin)";
  Picture pic(png);
  ASSERT_EQ(pic.width(), 960);
  expect_sites_coloured(pic);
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
  const plot::CurveQuestion q{plot::Question::levels, 100.0f, 20.0f, 0.0f};
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " block " + std::to_string(c.block));
    const std::string table = kExamples + "/data/" + c.table + ".GST";
    const std::string png = (dir.path() / "curve.png").string();
    plot::BlockChoice choice{c.block, false, 0.0f, 0.0f};
    plot::draw_curves({table, png, choice, q, std::nullopt, std::nullopt});
    const plot::PlotArea a = plot::curve_area(plot::read_curve_block(table, choice, q), q);
    Picture pic(png);
    ASSERT_TRUE(pic.ok());
    // Centres of the runs of the crossing colour along the threshold line.
    const plot::Rgb mark{plot::kCrossingRgb[0], plot::kCrossingRgb[1], plot::kCrossingRgb[2]};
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
