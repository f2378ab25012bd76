#pragma once
// The map's colours as a QGIS style (QML), so that an export opens in QGIS coloured as
// `gst-plot map` draws the file: its default column (B, or T), on the map's automatic
// scale and viridis, each value in the map's step of the scale and that step's colour as
// the map's PNG holds it. A raster's style colours band 1 and leaves its no-data cells
// (no site, the marker, asterisks) clear; a point layer's colours each point, the
// marker's and the asterisks' points in the map's colours for them.
#include <string>

#include "plot/geo_sites.h"

namespace plot {

// The style of a raster whose band 1 is the sites' first value column.
std::string raster_qml(const GeoSites& sites, const std::string& result_file);
// The style of a point layer with the sites' value columns and status field.
std::string points_qml(const GeoSites& sites, const std::string& result_file);

}  // namespace plot
