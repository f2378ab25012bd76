#pragma once
// gst-plot's geodata as gst-plot calls it: the coordinate reference system of AL/AF,
// exports to GeoTIFF, CF NetCDF and GeoPackage, and overlays of a user's vector file on
// maps. All of it goes through GDAL (a GeoPackage's rows through SQLite, into the file
// GDAL made), in the module of geodata/, which implements this interface and is loaded
// (plot/geodata_loader.cpp) only when one of these is asked for: linked into
// gst-plot, GDAL's hundred-odd shared libraries would cost every run, every map
// included, about 40 ms and 30 MB at start. Without the module (a build without GDAL)
// each of them fails with a line that says so.
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "plot/geo_sites.h"

namespace plot {

// By default AL/AF are WGS 84 longitude/latitude (x = AL, y = AF, as the map draws them).
inline constexpr const char* kDefaultCrs = "EPSG:4326";

struct Crs {
  std::string given;        // as the user wrote it: EPSG:4326, a PROJ string, WKT...
  std::string wkt;          // GDAL's well-known text of it ("" for the default, unloaded)
  bool geographic = false;  // degrees of longitude and latitude
  std::string units = "degrees";  // of a projected CRS's axes as CF names them: m, km...
  double metres = 0;        // a projected CRS's unit in metres (0 for a geographic one)
  // Where the CRS is meant to be used, in its own x and y: x from, y from, x to, y to;
  // NaN where the CRS says nothing of it (a PROJ string).
  std::array<double, 4> area{NAN, NAN, NAN, NAN};
  int epsg = 0;  // the EPSG code the CRS is named by, 0 where it has none (a PROJ string)
};

// What a file written for GIS says about itself (CF's title, history and source), the
// units of the value columns where the user gave them, when it was made (ISO 8601, UTC,
// for the history), and a GeoPackage layer's style (QML, plot/qgis_style.h).
struct ExportNotes {
  std::string title, history, source, units, time, style;
  std::vector<std::pair<std::string, double>> parameters;  // of the run, by lower-case name; empty: not known
  std::string status_note;  // what the status can and cannot tell; empty: a result file's alone
};

enum class RasterFormat { geotiff, netcdf };

using Polyline = std::vector<std::array<double, 2>>;  // x, y in the map's CRS

// The CRS the text names; an unknown one fails. The default needs no module.
Crs resolve_crs(const std::string& text);

// N for text of GDAL's short form EPSG:N, in any case as GDAL takes it; 0 for any other.
int epsg_code(const std::string& text);

// The sites as a raster, one float32 band or variable per value column (B, BL, BR, or
// T), no-data (NaN) wherever a cell has no site, the site's value is the marker 1.0, or
// its field is asterisks, and beside each a status band or flag variable that tells
// these apart; each cell's centre is its site, as the double nearest its decimal text.
// Sites that do not lie on a regular grid fail, naming the vector formats instead, and
// so do two sites in one cell, naming both lines.
void export_raster(const std::string& result_file, const GeoSites& sites, const Crs& crs, const std::string& output,
                   RasterFormat format, const ExportNotes& notes);

// The sites as a GeoPackage point layer in the CRS as given: the line number, AF and AL
// (and the point) as the doubles nearest their decimal text, the value columns as float32
// fields, NULL where a field has no value, a status field that says why, and no geometry
// for a site whose AF or AL is asterisks; the notes' style its default in layer_styles.
void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer,
                   const ExportNotes& notes);

// Every line of every layer of a vector file (any format GDAL reads; polygons give their
// rings, points are left out), reprojected from the file's own CRS where it names one.
std::vector<Polyline> read_overlay(const std::string& path, const Crs& map_crs);

// The points (x, y) from the CRS `from` to `to` (each as --crs takes it), in place; NaN
// where a point has no place in `to`. An unknown CRS fails.
void transform_points(const std::string& from, const std::string& to, std::vector<double>& x, std::vector<double>& y);

// What the module gives: its implementations of those above that need GDAL.
struct GeodataFunctions {
  int version;  // kGeodataVersion of the build that made the module
  Crs (*resolve_crs)(const std::string&);
  void (*export_raster)(const std::string&, const GeoSites&, const Crs&, const std::string&, RasterFormat,
                        const ExportNotes&);
  void (*export_points)(const GeoSites&, const Crs&, const std::string&, const std::string&, const ExportNotes&);
  std::vector<Polyline> (*read_overlay)(const std::string&, const Crs&);
  void (*transform_points)(const std::string&, const std::string&, std::vector<double>&, std::vector<double>&);
};
inline constexpr int kGeodataVersion = 7;
// The module's one exported symbol: extern "C" const GeodataFunctions* gst_plot_geodata().
inline constexpr const char* kGeodataEntry = "gst_plot_geodata";
inline constexpr const char* kGeodataModule = "gst-plot-geodata.so";

}  // namespace plot
