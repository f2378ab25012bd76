#include "geodata/module.h"

#include <cpl_conv.h>
#include <ogrsf_frmts.h>

#include "tools/failure.h"
#include "geodata/gdal_dataset.h"
#include "geodata/gdal_output.h"
#include "geodata/gdal_session.h"
#include "geodata/gpkg_bulk_load.h"

namespace plot {
namespace {

[[noreturn]] void fail_write(const std::string& output) { tools::fail(output, 0, "cannot write: " + gdal_message()); }

// Adds a field of the type (a float32 real when it is OFTReal: the values are float32,
// as in the result file).
void add_field(OGRLayer* layer, const std::string& name, OGRFieldType type, const std::string& output) {
  OGRFieldDefn field(name.c_str(), type);
  if (type == OFTReal) field.SetSubType(OFSTFloat32);
  if (layer->CreateField(&field) != OGRERR_NONE) fail_write(output);
}

// The empty layer: the line number, AF, AL, the value columns and the status.
void point_layer(GDALDataset& d, const GeoSites& sites, const Crs& crs, const std::string& name,
                 const std::string& output) {
  OGRSpatialReference srs;
  srs.importFromWkt(crs.wkt.c_str());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const char* options[] = {"SPATIAL_INDEX=NO", "GEOMETRY_NAME=geom", nullptr};
  OGRLayer* layer = d.CreateLayer(name.c_str(), &srs, wkbPoint, const_cast<char**>(options));
  if (!layer) fail_write(output);
  add_field(layer, "line", OFTInteger, output);
  add_field(layer, "AF", OFTReal, output);
  add_field(layer, "AL", OFTReal, output);
  for (const std::string& n : sites.names) add_field(layer, n, OFTReal, output);
  add_field(layer, "status", OFTString, output);
}

}  // namespace

namespace gdal {

void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer_name) {
  start_gdal();
  GDALDriver* gpkg = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (!gpkg) tools::fail(output, 0, "this GDAL has no GeoPackage driver");
  // The file is written under a temporary name and renamed whole: SQLite need not sync
  // each commit to disk on the way.
  CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", "OFF");
  GdalOutput out(output);
  Dataset d(gpkg->Create(out.temporary().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!d) fail_write(output);
  point_layer(*d, sites, crs, layer_name, output);
  // The spatial index made on the empty layer (its tables, and the triggers that keep
  // it), the rows and the index's entries then written in bulk.
  const std::string index = "SELECT CreateSpatialIndex(" + sql_quoted(layer_name, '\'') + ", 'geom')";
  CPLErrorReset();
  d->ReleaseResultSet(d->ExecuteSQL(index.c_str(), nullptr, nullptr));
  if (CPLGetLastErrorType() >= CE_Failure) fail_write(output);
  close_checked(std::move(d), output);
  CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", nullptr);
  bulk_load_points(out.temporary(), layer_name, sites, output);
  out.commit();
}

}  // namespace gdal

}  // namespace plot
