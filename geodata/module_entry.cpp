// The geodata module's one exported symbol: the table of its functions.
#include "geodata/module.h"

extern "C" __attribute__((visibility("default"))) const plot::GeodataFunctions* gst_plot_geodata() {
  static const plot::GeodataFunctions functions{plot::kGeodataVersion, &plot::gdal::resolve_crs,
                                                &plot::gdal::export_raster, &plot::gdal::export_points,
                                                &plot::gdal::read_overlay, &plot::gdal::transform_points};
  return &functions;
}
