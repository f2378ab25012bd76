#include "plot/geodata/module.h"

#include <ogrsf_frmts.h>

#include <cmath>

#include "tools/failure.h"
#include "plot/geodata/gdal_dataset.h"
#include "plot/geodata/gdal_output.h"
#include "plot/geodata/gdal_session.h"

namespace plot {
namespace {

// Adds a single-precision real field (the values are float32, as in the result file).
void add_float_field(OGRLayer* layer, const std::string& name, const std::string& output) {
  OGRFieldDefn field(name.c_str(), OFTReal);
  field.SetSubType(OFSTFloat32);
  if (layer->CreateField(&field) != OGRERR_NONE) tools::fail(output, 0, "cannot write: " + gdal_message());
}

// The field's value, NULL when it has none.
void set_value(OGRFeature& f, int field, float v) {
  if (std::isnan(v)) f.SetFieldNull(field);
  else f.SetField(field, static_cast<double>(v));
}

}  // namespace

namespace gdal {

void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer_name) {
  start_gdal();
  GDALDriver* gpkg = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (!gpkg) tools::fail(output, 0, "this GDAL has no GeoPackage driver");
  GdalOutput out(output);
  Dataset d(gpkg->Create(out.temporary().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!d) tools::fail(output, 0, "cannot write: " + gdal_message());
  OGRSpatialReference srs;
  srs.importFromWkt(crs.wkt.c_str());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRLayer* layer = d->CreateLayer(layer_name.c_str(), &srs, wkbPoint, nullptr);
  if (!layer) tools::fail(output, 0, "cannot write: " + gdal_message());
  OGRFieldDefn line("line", OFTInteger);
  if (layer->CreateField(&line) != OGRERR_NONE) tools::fail(output, 0, "cannot write: " + gdal_message());
  add_float_field(layer, "AF", output);
  add_float_field(layer, "AL", output);
  for (const std::string& name : sites.names) add_float_field(layer, name, output);
  if (layer->StartTransaction() != OGRERR_NONE) tools::fail(output, 0, "cannot write: " + gdal_message());
  for (std::size_t i = 0; i < sites.size(); ++i) {
    OGRFeature f(layer->GetLayerDefn());
    f.SetField(0, static_cast<int>(sites.line[i]));
    set_value(f, 1, sites.af[i]);
    set_value(f, 2, sites.al[i]);
    for (std::size_t c = 0; c < sites.values.size(); ++c) set_value(f, static_cast<int>(3 + c), sites.values[c][i]);
    if (!std::isnan(sites.x(i)) && !std::isnan(sites.y(i)))
      f.SetGeometryDirectly(new OGRPoint(static_cast<double>(sites.x(i)), static_cast<double>(sites.y(i))));
    if (layer->CreateFeature(&f) != OGRERR_NONE) tools::fail(output, 0, "cannot write: " + gdal_message());
  }
  if (layer->CommitTransaction() != OGRERR_NONE) tools::fail(output, 0, "cannot write: " + gdal_message());
  close_checked(std::move(d), output);
  out.commit();
}

}  // namespace gdal

}  // namespace plot
