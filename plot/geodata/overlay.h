#pragma once
// A user's vector file (coastlines, borders, fault lines: any format the geodata library
// reads) as lines to draw over a map, in the map's coordinate reference system.
// Polygons give their rings, points are left out.
#include <array>
#include <string>
#include <vector>

#include "plot/geodata/crs.h"

namespace plot {

using Polyline = std::vector<std::array<double, 2>>;  // x, y in the map's CRS

// Every line of every layer, reprojected from the file's own CRS where it names one;
// a file that cannot be opened or reprojected fails.
std::vector<Polyline> read_overlay(const std::string& path, const Crs& map_crs);

}  // namespace plot
