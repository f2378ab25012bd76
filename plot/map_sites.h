#pragma once
// The sites of a map in their colours: cells of a grid or dots, markers under values.
// Pictures stay crisp and small in every output: a PNG takes cells as a bitmap of one
// pixel per cell; a vector output takes cells, and dots when there are more than
// kMaxVectorDots, as a bitmap of the plot area at its resolution, placed unsmoothed.
#include <cairo.h>

#include <cstddef>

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

// Draws every placed site of the map into the plot area; a vector output's bitmap has
// px_per_unit pixels a unit (at least 1). Returns how many sites repeat the place of an
// earlier one and so do not show: on a grid, those in a cell another took (found as the
// cells are drawn); of scattered sites, counted after them unless `repeats` is skip (0).
std::size_t draw_sites(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, double px_per_unit = 1,
                       RepeatCount repeats = RepeatCount::count);

// Draws the projected sites' cells, each the quadrilateral of its corners (those with a
// corner without a place left out), as draw_sites draws cells; returns how many sites
// repeat the cell of an earlier one.
std::size_t draw_projected_cells(cairo_t* cr, const ProjectedSites& p, const PlotArea& a, const ColourScale& scale,
                                 double px_per_unit = 1);

}  // namespace plot
