#pragma once
// Whether a result file's coordinates can be in the CRS they are exported in: AF and AL
// are F8.4 fields (at most 9999.9999), which hold degrees or kilometres but not the
// metres of most projected CRSs.
#include <string>

#include "plot/geo_sites.h"
#include "plot/geodata.h"

namespace plot {

// A one-line warning when a placed site lies outside the CRS's area of use (with a
// tenth of its size to spare); "" when they fit or the CRS names no area.
std::string coordinate_fit_warning(const std::string& result_file, const GeoSites& sites, const Crs& crs);

}  // namespace plot
