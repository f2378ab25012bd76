#pragma once
// A map drawn in another CRS than its sites': their places, their cells' corners and the
// overlay's lines projected, each in one batch through the geodata module.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/geodata.h"
#include "plot/map_data.h"
#include "plot/map_plot.h"

namespace plot {

struct ProjectedSites {
  MapData data;  // the sites with a place in the projection, at it
  long outside = 0;  // the sites (or cells) without one: outside the projection's domain
  // When the sites fill the cells of a grid: the grid (in the sites' CRS), its cells'
  // corners projected ((cells + 1) of x a row, from the lowest y; NaN where none), and
  // each site's cell as row * x cells + column, in site order.
  std::optional<SiteGrid> grid;
  std::vector<double> corner_x, corner_y;
  std::vector<std::uint32_t> cell;
  Range xr{0, 1}, yr{0, 1};  // what the map shows: the corners' bounds, or the sites' with a margin
};

// The sites projected from the CRS `from` to `to`; cells unless the style is points.
ProjectedSites project_sites(const MapData& d, MapStyle style, const std::string& from, const std::string& to);

// The lines projected, each split where a point has no place in `to`. With a tolerance
// (in `to`'s units) each segment is first split, as a straight line in `from`, until its
// projected chords lie within it of the projected line: a long segment becomes the curve
// it is in the projection.
std::vector<Polyline> project_lines(const std::vector<Polyline>& lines, const std::string& from, const std::string& to,
                                    double tolerance = 0);
// The same, the parts of each line apart.
std::vector<std::vector<Polyline>> project_each_line(const std::vector<Polyline>& lines, const std::string& from,
                                                     const std::string& to, double tolerance = 0);

}  // namespace plot
