/*
 * Reprojects paired coordinates in place: both CRS texts are resolved first, then the points go
 * through GDAL in chunks, and failed ones become NaN.
 */
#include "geodata/module.h"

#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tools/failure.h"
#include "geodata/gdal_session.h"

namespace plot {
namespace {

// The CRS the text names, x first; an unknown one fails, naming the option it came from.
OGRSpatialReference spatial_reference(const std::string& text, const std::string& option) {
  OGRSpatialReference srs;
  if (text.empty() || srs.SetFromUserInput(text.c_str()) != OGRERR_NONE)
    tools::fail("", 0, option + ": unknown coordinate reference system '" + text + "' (for example EPSG:3035 or +proj=lcc)");
  // Without this, EPSG:4326 would take latitude as x.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

}  // namespace

namespace gdal {

void transform_points(const std::string& from, const std::string& to, std::vector<double>& x, std::vector<double>& y) {
  start_gdal();
  const OGRSpatialReference src = spatial_reference(from, "--crs"), dst = spatial_reference(to, "--projection");
  const std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&src, &dst));
  if (!t) tools::fail("", 0, "--projection: no transformation from " + from + " to " + to + ": " + gdal_message());
  std::vector<int> ok(x.size(), 0);
  // For 20,000,000 points the first pass takes 16,777,216 and the second the remaining 3,222,784.
  constexpr std::size_t kChunk = std::size_t{1} << 24;  // the library counts points in an int
  for (std::size_t at = 0; at < x.size(); at += kChunk)
    t->Transform(static_cast<int>(std::min(kChunk, x.size() - at)), x.data() + at, y.data() + at, nullptr, ok.data() + at);
  // Failed points are marked by NaN below, so their error must not linger as GDAL's last one.
  CPLErrorReset();
  // One bad coordinate voids both, so no half-valid point remains.
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!ok[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) x[i] = y[i] = NAN;
}

}  // namespace gdal

}  // namespace plot
