#pragma once
// The features of a GeoPackage point layer written in bulk. The geodata library makes
// the file (its tables, the layer and its fields, the spatial index and the triggers
// that keep it); writing each feature through the library, with the index kept by a
// trigger, takes some ten times as long as writing the same sites as a GeoTIFF. Here
// the rows go in through SQLite, the database the format is defined on, by prepared
// inserts of many rows at once; the spatial index is packed once at the end
// (geodata/rtree_pack.h), and the per-row triggers are lifted while the rows go in
// and put back unchanged, their work (the index, the feature count) done in bulk.
#include <functional>
#include <string>

#include "plot/geo_sites.h"

namespace plot {

// An identifier quoted for SQL (with quote '\'', a text literal).
std::string sql_quoted(const std::string& name, char quote = '"');

// The CRS a layer is to be in: its name and definition (WKT 1, as the format's
// gpkg_spatial_ref_sys holds it), and whether a definition found there is the same CRS.
struct LayerCrs {
  std::string name, definition;
  std::function<bool(const std::string&)> same;
};

// Writes every site of `sites` into the empty point layer `table` of the GeoPackage at
// `path`: fid, geometry (none for a site without position), the line number, AF, AL,
// each value column (NULL where it has no value), status; then its spatial index, the
// feature count and the extent. Coordinates, in the geometry and in AF and AL, are the
// doubles nearest their fields' decimal text. Where the CRS the library registered for
// the layer is not `crs` (its GeoPackage driver takes a UTM zone in km for the EPSG zone
// in metres), the layer is given a row of its own with `crs`'s definition. Fails naming
// `output` when the file cannot be written.
// A layer's style as QGIS keeps it in the file's table layer_styles, its default there:
// the style (QML) and when it was made (ISO 8601).
struct LayerStyle {
  std::string qml, time;
};

// The layer's style is written into layer_styles (made, and registered as a table of
// attributes, for it).
void bulk_load_points(const std::string& path, const std::string& table, const GeoSites& sites, const LayerCrs& crs,
                      const LayerStyle& style, const std::string& output);

}  // namespace plot
