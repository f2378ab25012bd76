#include "geodata/module.h"

#include <cpl_conv.h>
#include <ogrsf_frmts.h>

#include <memory>

#include "tools/failure.h"
#include "geodata/gdal_dataset.h"
#include "geodata/gdal_output.h"
#include "geodata/gdal_session.h"
#include "geodata/gpkg_bulk_load.h"

namespace plot {
namespace {

[[noreturn]] void fail_write(const std::string& output) { tools::fail(output, 0, "cannot write: " + gdal_message()); }

// Adds a field of the type, a float32 real where `float32`: the values are float32, as in
// the result file; AF and AL are the doubles of their decimals.
void add_field(OGRLayer* layer, const std::string& name, OGRFieldType type, const std::string& output,
               bool float32 = false) {
  OGRFieldDefn field(name.c_str(), type);
  if (float32) field.SetSubType(OFSTFloat32);
  if (layer->CreateField(&field) != OGRERR_NONE) fail_write(output);
}

// The empty layer: the line number, AF, AL, the value columns, the status and the
// parameters asked for.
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
  for (const std::string& n : sites.names) add_field(layer, n, OFTReal, output, true);
  add_field(layer, "status", OFTString, output);
  for (const std::string& n : sites.parameter_names) add_field(layer, n, OFTReal, output, true);
}

// The CRS as the layer must keep it: its WKT 1 definition, and the test that a
// definition the library stored is the same CRS, whatever the axis order of its data.
LayerCrs layer_crs(const Crs& crs, const std::string& output) {
  auto srs = std::make_shared<OGRSpatialReference>();
  srs->importFromWkt(crs.wkt.c_str());
  char* wkt = nullptr;
  if (srs->exportToWkt(&wkt) != OGRERR_NONE || !wkt) {
    CPLFree(wkt);
    tools::fail(output, 0, "cannot write the coordinate reference system " + crs.given + " as WKT 1");
  }
  LayerCrs layer{srs->GetName() ? srs->GetName() : crs.given, wkt, nullptr};
  CPLFree(wkt);
  layer.same = [srs](const std::string& definition) {
    OGRSpatialReference stored;
    const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return stored.importFromWkt(definition.c_str()) == OGRERR_NONE && stored.IsSame(srs.get(), options);
  };
  return layer;
}

}  // namespace

namespace gdal {

void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer_name,
                   const ExportNotes& notes) {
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
  bulk_load_points(out.temporary(), layer_name, sites, layer_crs(crs, output), LayerStyle{notes.style, notes.time}, output);
  out.commit();
}

}  // namespace gdal

}  // namespace plot
