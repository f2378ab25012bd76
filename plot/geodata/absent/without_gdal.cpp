// gst-plot built without the geodata library: the default coordinate reference system
// is known (the map's aspect needs it), and everything that needs the library says so.
#include "plot/failure.h"
#include "plot/geodata/crs.h"
#include "plot/geodata/overlay.h"
#include "plot/geodata/raster_export.h"
#include "plot/geodata/vector_export.h"

namespace plot {
namespace {

[[noreturn]] void unavailable(const std::string& file, const std::string& what) {
  fail(file, 0, "this gst-plot was built without GDAL (Debian: libgdal-dev), which " + what + " needs");
}

}  // namespace

Crs resolve_crs(const std::string& text) {
  if (text == kDefaultCrs) return Crs{text, "", true};
  unavailable("", "--crs " + text);
}

void export_raster(const std::string&, const GeoSites&, const Crs&, const std::string& output, RasterFormat) {
  unavailable(output, "a raster");
}

void export_points(const GeoSites&, const Crs&, const std::string& output, const std::string&) {
  unavailable(output, "a GeoPackage");
}

std::vector<Polyline> read_overlay(const std::string& path, const Crs&) { unavailable(path, "--overlay"); }

}  // namespace plot
