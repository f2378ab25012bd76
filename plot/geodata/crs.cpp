#include "plot/geodata/module.h"

#include <ogr_spatialref.h>

#include "tools/failure.h"
#include "plot/geodata/gdal_session.h"

namespace plot {

namespace gdal {

Crs resolve_crs(const std::string& text) {
  start_gdal();
  OGRSpatialReference srs;
  if (text.empty() || srs.SetFromUserInput(text.c_str()) != OGRERR_NONE)
    tools::fail("", 0, "--crs: unknown coordinate reference system '" + text + "' (for example EPSG:4326 or EPSG:32633)");
  // x is the first axis, as in the result file's columns, whatever the authority says.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  char* wkt = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", nullptr};
  srs.exportToWkt(&wkt, options);
  Crs crs{text, wkt ? wkt : "", srs.IsGeographic() != 0};
  CPLFree(wkt);
  return crs;
}

}  // namespace gdal

}  // namespace plot
