#pragma once
// The sites of a map in their colours: cells of a grid or dots, markers under values.
// Pictures stay crisp and small in every output: a PNG takes cells as a bitmap of one
// pixel per cell; a vector output takes cells, and dots when there are more than
// kMaxVectorDots, as a bitmap of the plot area at its resolution, placed unsmoothed.
// In a bitmap, a pixel that several sites' dots cover, or that holds the centres of
// several cells of a grid finer than the pixels, shows the scale's aggregate of them.
#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <utility>

#include "plot/colour_map.h"
#include "plot/map_plot.h"
#include "plot/map_projection.h"

namespace plot {

inline constexpr int kBuckets = 256;
inline constexpr int kNoLevelBucket = kBuckets, kStarsBucket = kBuckets + 1;
inline constexpr std::size_t kMaxVectorDots = 10000;

// The colour of a bucket: the colour map's colour of the scale's step (viridis: exactly
// its table's entry), or the colour of a marker.
Rgb bucket_colour(int bucket, ColourMapName cmap = ColourMapName::viridis);

// Whether drawing the sites also counts those that repeat the place of another.
enum class RepeatCount { count, skip };

// What drawing the sites found: how many sites repeat the place of an earlier one, how
// many pixels show the aggregate of several sites, and whether sites at one place show
// as their pixel's aggregate (bitmaps of scattered sites) or as one of them.
struct SitesDrawn {
  std::size_t repeated = 0, crowded = 0;
  bool repeats_aggregated = false;
};

// Dots smaller than this radius are squares of whole pixels, larger ones discs.
inline constexpr double kSquareDotRadius = 1.5;

// A coordinate on cairo's grid of 1/256 pixel, where it places the edges of shapes.
inline double on_fixed_grid(double v) { return std::nearbyint(v * 256) / 256; }

// Runs `f(column, row)` for each pixel of a w x h raster (pixel (i, j) spans [i, i + 1)
// x [j, j + 1)) that a dot centred at (cx, cy) of radius r covers: a square dot those
// whose centres lie in [cx - r, cx + r) x [cy - r, cy + r), its edges on cairo's grid as
// a square drawn unsmoothed has them (its corner there, and its side); a disc those it
// reaches into.
template <class F>
void each_covered_pixel(double cx, double cy, double r, bool square, int w, int h, F&& f) {
  auto clamp_to = [](double v, int n) { return static_cast<int>(std::fmax(0.0, std::fmin(v, static_cast<double>(n)))); };
  if (square) {
    const double x0 = on_fixed_grid(cx - r), y0 = on_fixed_grid(cy - r), side = on_fixed_grid(2 * r);
    const int c0 = clamp_to(std::ceil(x0 - 0.5), w), c1 = clamp_to(std::ceil(x0 + side - 0.5), w);
    const int r0 = clamp_to(std::ceil(y0 - 0.5), h), r1 = clamp_to(std::ceil(y0 + side - 0.5), h);
    for (int j = r0; j < r1; ++j)
      for (int i = c0; i < c1; ++i) f(i, j);
    return;
  }
  const int r0 = clamp_to(std::floor(cy - r), h), r1 = clamp_to(std::ceil(cy + r), h);
  for (int j = r0; j < r1; ++j) {
    const double dy = std::fmax(0.0, std::fmax(j - cy, cy - (j + 1)));
    if (dy >= r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    const int c0 = clamp_to(std::floor(cx - half), w), c1 = clamp_to(std::ceil(cx + half), w);
    for (int i = c0; i < c1; ++i) f(i, j);
  }
}

// The cells of a grid axis that pixel p shows, first and last (last < first: none): the
// cells whose centres lie in [p, p + 1), else the cell under the pixel's centre. Cell c
// spans [origin + c step, origin + (c + 1) step) in pixels.
std::pair<int, int> cells_of_pixel(double origin, double step, int cells, int p);

// Draws every placed site of the map into the plot area; a vector output's bitmap has
// px_per_unit pixels a unit (at least 1). Counts the sites that repeat the place of an
// earlier one: on a grid, those in a cell another took, which do not show (found as the
// cells are drawn); of scattered sites, counted after them unless `repeats` is skip (0).
SitesDrawn draw_sites(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, double px_per_unit = 1,
                      RepeatCount repeats = RepeatCount::count);

// Draws the projected sites' cells, each the quadrilateral of its corners (those with a
// corner without a place left out), each pixel in the colour of the cell under its
// centre; counts the sites that repeat the cell of an earlier one.
SitesDrawn draw_projected_cells(cairo_t* cr, const ProjectedSites& p, const PlotArea& a, const ColourScale& scale,
                                double px_per_unit = 1);

}  // namespace plot
