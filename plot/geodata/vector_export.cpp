#include "plot/geodata/module.h"

#include <cpl_conv.h>
#include <ogrsf_frmts.h>

#include <cmath>

#include "tools/failure.h"
#include "plot/geodata/gdal_dataset.h"
#include "plot/geodata/gdal_output.h"
#include "plot/geodata/gdal_session.h"
#include "plot/site_status.h"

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

// The field's value, NULL when it has none.
void set_value(OGRFeature& f, int field, float v) {
  if (std::isnan(v)) f.SetFieldNull(field);
  else f.SetField(field, static_cast<double>(v));
}

// The layer, without a spatial index: it is built once at the end, not kept up to date
// for each point.
OGRLayer* point_layer(GDALDataset& d, const GeoSites& sites, const Crs& crs, const std::string& name,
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
  return layer;
}

// Writes every site as a feature in one transaction.
void write_features(GDALDataset& d, OGRLayer* layer, const GeoSites& sites, const std::string& output) {
  if (d.StartTransaction(TRUE) != OGRERR_NONE) fail_write(output);
  OGRFeature f(layer->GetLayerDefn());
  const int status_field = static_cast<int>(3 + sites.values.size());
  for (std::size_t i = 0; i < sites.size(); ++i) {
    f.SetFID(OGRNullFID);
    f.SetField(0, static_cast<int>(sites.line[i]));
    set_value(f, 1, sites.af[i]);
    set_value(f, 2, sites.al[i]);
    for (std::size_t c = 0; c < sites.values.size(); ++c) set_value(f, static_cast<int>(3 + c), sites.values[c][i]);
    const std::string status = site_status(sites, i);
    if (status.empty()) f.SetFieldNull(status_field);
    else f.SetField(status_field, status.c_str());
    if (!std::isnan(sites.x(i)) && !std::isnan(sites.y(i)))
      f.SetGeometryDirectly(new OGRPoint(static_cast<double>(sites.x(i)), static_cast<double>(sites.y(i))));
    else
      f.SetGeometryDirectly(nullptr);
    if (layer->CreateFeature(&f) != OGRERR_NONE) fail_write(output);
  }
  if (d.CommitTransaction() != OGRERR_NONE) fail_write(output);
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
  OGRLayer* layer = point_layer(*d, sites, crs, layer_name, output);
  write_features(*d, layer, sites, output);
  std::string quoted;
  for (char ch : layer_name) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
  const std::string index = "SELECT CreateSpatialIndex('" + quoted + "', 'geom')";
  CPLErrorReset();
  d->ReleaseResultSet(d->ExecuteSQL(index.c_str(), nullptr, nullptr));
  if (CPLGetLastErrorType() >= CE_Failure) fail_write(output);
  close_checked(std::move(d), output);
  CPLSetThreadLocalConfigOption("OGR_SQLITE_SYNCHRONOUS", nullptr);
  out.commit();
}

}  // namespace gdal

}  // namespace plot
