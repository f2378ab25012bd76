#include "geodata/module.h"

#include <ogrsf_frmts.h>

#include <memory>

#include "tools/failure.h"
#include "geodata/gdal_dataset.h"
#include "geodata/gdal_session.h"

namespace plot {
namespace {

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

void add_line(const OGRSimpleCurve& curve, std::vector<Polyline>& out) {
  Polyline line;
  line.reserve(static_cast<std::size_t>(curve.getNumPoints()));
  for (int i = 0; i < curve.getNumPoints(); ++i) line.push_back({curve.getX(i), curve.getY(i)});
  if (line.size() >= 2) out.push_back(std::move(line));
}

// The lines of a geometry: line strings as they are, the rings of polygons, the parts of
// collections, curves (circular strings, compound curves, curve polygons and their
// collections) linearised as GDAL does; points have none. A geometry of another kind
// (surfaces of triangles) fails, naming it.
void add_geometry(const OGRGeometry& g, std::vector<Polyline>& out, const std::string& path) {
  if (OGR_GT_IsNonLinear(g.getGeometryType())) {
    const std::unique_ptr<OGRGeometry> linear(g.getLinearGeometry());
    if (!linear) tools::fail(path, 0, std::string("cannot linearise a ") + g.getGeometryName() + ": " + gdal_message());
    add_geometry(*linear, out, path);
    return;
  }
  switch (wkbFlatten(g.getGeometryType())) {
    case wkbLineString:
    case wkbLinearRing:
      add_line(*g.toSimpleCurve(), out);
      break;
    case wkbPolygon:
      for (const OGRLinearRing* ring : *g.toPolygon()) add_line(*ring, out);
      break;
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
      for (const OGRGeometry* part : *g.toGeometryCollection()) add_geometry(*part, out, path);
      break;
    case wkbPoint:
    case wkbMultiPoint:
      break;
    default:
      tools::fail(path, 0, std::string("cannot draw a ") + g.getGeometryName() +
                               " as an overlay; give lines, polygons or curves");
  }
}

// The transformation from the layer's CRS to the map's, or none when the layer names no
// CRS or the same one.
Transform transform_for(OGRLayer& layer, const Crs& map_crs, const std::string& path) {
  const OGRSpatialReference* from = layer.GetSpatialRef();
  if (!from) return nullptr;
  OGRSpatialReference to;
  to.importFromWkt(map_crs.wkt.c_str());
  to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference source(*from);
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (source.IsSame(&to)) return nullptr;
  Transform t(OGRCreateCoordinateTransformation(&source, &to));
  if (!t) tools::fail(path, 0, "cannot reproject the overlay to the map's coordinate reference system: " + gdal_message());
  return t;
}

}  // namespace

namespace gdal {

std::vector<Polyline> read_overlay(const std::string& path, const Crs& map_crs) {
  start_gdal();
  Dataset d(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (!d) {
    const std::string why = gdal_message();
    tools::fail(path, 0, "cannot open as a vector file" + (why.empty() ? std::string() : ": " + why));
  }
  std::vector<Polyline> lines;
  for (OGRLayer* layer : d->GetLayers()) {
    Transform t = transform_for(*layer, map_crs, path);
    for (const auto& feature : *layer) {
      OGRGeometry* g = feature->GetGeometryRef();
      if (!g) continue;
      if (t && g->transform(t.get()) != OGRERR_NONE) tools::fail(path, 0, "cannot reproject a geometry: " + gdal_message());
      add_geometry(*g, lines, path);
    }
  }
  return lines;
}

}  // namespace gdal

}  // namespace plot
