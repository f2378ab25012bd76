#pragma once
// Whether sites lie on a regular grid, so that a map fills each cell (a heat map)
// instead of drawing points.
#include <optional>
#include <span>

namespace results {

struct GridAxis {
  double first;  // the lowest coordinate
  double step;   // the cell size
  int cells;     // from first to the highest coordinate
  int index(double v) const;  // the cell a coordinate lies in
};

struct SiteGrid {
  GridAxis x, y;
};

// The grid when the distinct coordinates of each axis are whole multiples of one step
// apart, the grid has at most 16 million cells, and at least one cell in 20 holds a
// site; otherwise nothing. An axis with one coordinate takes the other axis's step.
std::optional<SiteGrid> regular_grid(std::span<const float> x, std::span<const float> y);

// The axis as a raster gives it: its first cell centre and step snapped to the four
// decimals of a result file's AF and AL, so that a cell's centre is the site's coordinate
// as written, not its single-precision neighbour. gst-plot's rasters and gstcalc's
// xarray datasets take their coordinates from it.
GridAxis raster_axis(const GridAxis& a);

}  // namespace results
