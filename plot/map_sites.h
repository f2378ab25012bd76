#pragma once
// The sites of a map in their colours: cells of a grid or dots, markers under values.
// Pictures stay crisp and small in every output: a PNG takes cells as a bitmap of one
// pixel per cell; a vector output takes cells of two units or more as rectangles on
// whole units, and a dense layer (smaller cells, or more than kMaxVectorDots dots) as a
// bitmap of one pixel per unit of the picture.
#include <cairo.h>

#include <cstddef>

#include "plot/colour_map.h"
#include "plot/map_plot.h"

namespace plot {

inline constexpr int kBuckets = 256;
inline constexpr int kNoLevelBucket = kBuckets, kStarsBucket = kBuckets + 1;
inline constexpr std::size_t kMaxVectorDots = 10000;
inline constexpr double kMinVectorCell = 2.0;

// The colour of a bucket: the viridis table's entry of the scale's step, or the colour
// of a marker.
Rgb bucket_colour(int bucket);

// Draws every placed site of the map into the plot area.
void draw_sites(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale);

}  // namespace plot
