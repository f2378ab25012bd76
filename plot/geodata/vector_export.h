#pragma once
// A result file's sites as a GeoPackage (.gpkg) point layer: the line number, AF, AL and
// the value columns as float fields, NULL where a field has no value (the marker 1.0,
// asterisks), and no geometry for a site whose AF or AL is asterisks.
#include <string>

#include "plot/geodata/crs.h"
#include "plot/geo_sites.h"

namespace plot {

void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer);

}  // namespace plot
