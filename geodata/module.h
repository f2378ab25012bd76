/*
 * Declares the functions whose addresses gst_plot_geodata puts in its table, so a signature
 * changed here must still fit that table's fields.
 */
#pragma once
// The geodata module's implementations, over GDAL (see plot/geodata.h for what each does).
#include <string>
#include <vector>

#include "plot/geodata.h"

namespace plot::gdal {

Crs resolve_crs(const std::string& text);
void export_raster(const std::string& result_file, const GeoSites& sites, const Crs& crs, const std::string& output,
                   RasterFormat format, const ExportNotes& notes);
void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer,
                   const ExportNotes& notes);
std::vector<Polyline> read_overlay(const std::string& path, const Crs& map_crs);
// Overwrites x and y in place, paired by index, so y needs at least x.size() elements.
void transform_points(const std::string& from, const std::string& to, std::vector<double>& x, std::vector<double>& y);

}  // namespace plot::gdal
