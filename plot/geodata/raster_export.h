#pragma once
// A result file whose sites lie on a regular grid as a raster: GeoTIFF (.tif, .tiff) or
// NetCDF following the CF conventions (.nc), one float32 band or variable per value
// column (B, BL, BR, or T), no-data (NaN) wherever a cell has no site, the site's value
// is the marker 1.0, or its field is asterisks. Each cell's centre is its site.
#include <string>

#include "plot/geodata/crs.h"
#include "plot/geo_sites.h"

namespace plot {

enum class RasterFormat { geotiff, netcdf };

// Writes the raster; a file whose sites are not on a grid fails, naming the vector
// formats instead.
void export_raster(const std::string& result_file, const GeoSites& sites, const Crs& crs, const std::string& output,
                   RasterFormat format);

}  // namespace plot
