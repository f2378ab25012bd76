#include "geodata/module.h"

#include <ogr_spatialref.h>

#include <array>
#include <cstdlib>
#include <cmath>
#include <memory>

#include "tools/failure.h"
#include "geodata/gdal_session.h"

namespace plot {
namespace {

// A projected CRS's linear unit as CF's units attribute names it.
std::string cf_units(double metres, const char* name) {
  if (metres == 1.0) return "m";
  if (metres == 1000.0) return "km";
  return name ? name : "m";
}

// The CRS's area of use in its own coordinates, NaN where it names none.
std::array<double, 4> area_of_use(const OGRSpatialReference& srs) {
  std::array<double, 4> area{NAN, NAN, NAN, NAN};
  double west = 0, south = 0, east = 0, north = 0;
  const char* name = nullptr;
  if (!srs.GetAreaOfUse(&west, &south, &east, &north, &name) || west > east) return area;
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> to(OGRCreateCoordinateTransformation(&wgs84, &srs));
  if (!to || !to->TransformBounds(west, south, east, north, &area[0], &area[1], &area[2], &area[3], 21))
    return {NAN, NAN, NAN, NAN};
  return area;
}

}  // namespace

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
  Crs crs{text, wkt ? wkt : "", srs.IsGeographic() != 0, "degrees", 0};
  CPLFree(wkt);
  crs.area = area_of_use(srs);
  // Named by EPSG only where the CRS itself says so: GDAL's guess of a code for a PROJ
  // string would take a UTM zone in km for the zone's code, in metres.
  const char* authority = srs.GetAuthorityName(nullptr);
  const char* code = srs.GetAuthorityCode(nullptr);
  if (authority && code && EQUAL(authority, "EPSG")) crs.epsg = std::atoi(code);
  CPLErrorReset();
  if (!crs.geographic) {
    const char* name = nullptr;
    crs.metres = srs.GetLinearUnits(&name);
    crs.units = cf_units(crs.metres, name);
  }
  return crs;
}

}  // namespace gdal

}  // namespace plot
