/*
 * Turns sites into a raster and writes it as GeoTIFF or NetCDF through GDAL. A grid is first
 * fitted to the sites that have a position, then each value column is spread over it in memory,
 * and the cells go to the writer of the chosen format. Both writers take the same memory layout,
 * with rows from the lowest y up, and each fills a temporary output that is committed only after
 * its dataset is closed.
 */
#include "plot/geodata/module.h"

#include <gdal_priv.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tools/failure.h"
#include "plot/geodata/gdal_dataset.h"
#include "plot/geodata/gdal_output.h"
#include "plot/geodata/gdal_session.h"
#include "plot/site_grid.h"

namespace plot {
namespace {

// One axis of the raster: the centre of its first cell, the step, the number of cells.
struct Axis {
  double first, step;
  int cells;
  // Worked out from the index instead of adding up steps, so rounding errors do not accumulate:
  // first 10 and step 0.5 put cell 3 at 11.5.
  double centre(int i) const { return first + i * step; }
};

Axis axis_of(const GridAxis& a) {
  // The centres and cell counts written to the file come from raster_axis, while cells_of sizes
  // and fills the bands by the grid's own axis, so the two must agree on the number of cells.
  const GridAxis r = raster_axis(a);
  return {r.first, r.step, r.cells};
}

// The raster's cells: per column, row 0 at the lowest y, NaN where there is no value.
struct Cells {
  Axis x, y;
  std::vector<std::vector<float>> bands;
};

Cells cells_of(const GeoSites& s, const SiteGrid& g) {
  Cells c{axis_of(g.x), axis_of(g.y), {}};
  const std::size_t nx = static_cast<std::size_t>(g.x.cells), ny = static_cast<std::size_t>(g.y.cells);
  for (const std::vector<float>& v : s.values) {
    // Filled with NaN first, so a cell that no site falls in reads as no-data.
    std::vector<float> band(nx * ny, std::nanf(""));
    for (std::size_t i = 0; i < s.size(); ++i) {
      // These sites had no part in fitting the grid, and a NaN coordinate gives no usable cell
      // index.
      if (std::isnan(s.x(i)) || std::isnan(s.y(i))) continue;
      const auto col = static_cast<std::size_t>(g.x.index(s.x(i))), row = static_cast<std::size_t>(g.y.index(s.y(i)));
      // Row by row, x running fastest: with 4 cells across, row 1 and column 2 is element 6.
      band[row * nx + col] = v[i];
    }
    c.bands.push_back(std::move(band));
  }
  return c;
}

// The grid of the sites that have a position; a file whose sites are not on one fails.
SiteGrid grid_of(const GeoSites& s, const std::string& result_file) {
  std::vector<float> x, y;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The same test as in cells_of; the two must stay alike, so that the sites placed in cells are
    // the ones the grid was fitted to.
    if (std::isnan(s.x(i)) || std::isnan(s.y(i))) continue;
    x.push_back(s.x(i));
    y.push_back(s.y(i));
  }
  std::optional<SiteGrid> grid = regular_grid(x, y);
  if (!grid)
    tools::fail(result_file, 0,
         "its sites do not lie on a regular grid, so they make no raster; export them as points to .gpkg, .geojson "
         "or .csv");
  return *grid;
}

GDALDriver* driver(const char* name, const std::string& output) {
  // GDAL has to be started before its driver manager is asked; a build lacking the format gives
  // null, which is reported here before Create is called on it.
  start_gdal();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(name);
  if (!d) tools::fail(output, 0, std::string("this GDAL has no ") + name + " driver");
  return d;
}

// GeoTIFF: north up, so its rows run from the highest y down; written band by band.
void write_geotiff(const GeoSites& s, const Cells& c, const Crs& crs, const std::string& output) {
  const int nx = c.x.cells, ny = c.y.cells;
  // PREDICTOR=3 is TIFF's floating-point predictor, so it depends on the bands being GDT_Float32.
  const char* options[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", "TILED=YES", nullptr};
  GdalOutput out(output);
  Dataset d(driver("GTiff", output)->Create(out.temporary().c_str(), nx, ny, static_cast<int>(c.bands.size()),
                                            GDT_Float32, const_cast<char**>(options)));
  if (!d) tools::fail(output, 0, "cannot write: " + gdal_message());
  // GDAL wants the outer corner of the top left cell, not its centre, hence the half steps, and a
  // negative row step to go down from the north. With x from 10, y from 40, steps of 0.5 and 3
  // rows, the corner is at 9.75, 41.25.
  double transform[6] = {c.x.first - c.x.step / 2, c.x.step, 0, c.y.centre(ny - 1) + c.y.step / 2, 0, -c.y.step};
  d->SetGeoTransform(transform);
  d->SetProjection(crs.wkt.c_str());
  for (std::size_t b = 0; b < c.bands.size(); ++b) {
    // GDAL counts bands from 1, the vectors from 0.
    GDALRasterBand* band = d->GetRasterBand(static_cast<int>(b) + 1);
    band->SetDescription(s.names[b].c_str());
    band->SetNoDataValue(std::nan(""));
    // Bottom row first in memory: written with a negative line stride from the top.
    const float* top = c.bands[b].data() + static_cast<std::size_t>(ny - 1) * static_cast<std::size_t>(nx);
    // For 4 by 3 cells, top is element 8 and each further row lies 16 bytes back: elements 8 to 11
    // are written first, then 4 to 7, then 0 to 3.
    if (band->RasterIO(GF_Write, 0, 0, nx, ny, const_cast<float*>(top), nx, ny, GDT_Float32, 0,
                       -static_cast<GSpacing>(nx) * static_cast<GSpacing>(sizeof(float))) != CE_None)
      tools::fail(output, 0, "cannot write: " + gdal_message());
  }
  // Closing can still write buffered data, so it comes before the commit.
  close_checked(std::move(d), output);
  out.commit();
}

// A coordinate variable of the CF conventions, indexing its dimension.
void coordinate(GDALGroup& root, const std::shared_ptr<GDALDimension>& dim, const Axis& a, bool is_x, const Crs& crs,
                const std::string& output) {
  // CF recognises a coordinate variable by its having the same name as its one dimension, so the
  // name is taken from there.
  auto var = root.CreateMDArray(dim->GetName(), {dim}, GDALExtendedDataType::Create(GDT_Float64));
  if (!var) tools::fail(output, 0, "cannot write: " + gdal_message());
  std::vector<double> v(static_cast<std::size_t>(a.cells));
  for (int i = 0; i < a.cells; ++i) v[static_cast<std::size_t>(i)] = a.centre(i);
  const GUInt64 start[1] = {0};
  const size_t count[1] = {v.size()};
  if (!var->Write(start, count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64), v.data()))
    tools::fail(output, 0, "cannot write: " + gdal_message());
  auto text = [&](const char* name, const std::string& value) {
    auto attr = var->CreateAttribute(name, {}, GDALExtendedDataType::CreateString());
    if (!attr || !attr->Write(value.c_str())) tools::fail(output, 0, "cannot write: " + gdal_message());
  };
  if (crs.geographic) {
    text("standard_name", is_x ? "longitude" : "latitude");
    text("units", is_x ? "degrees_east" : "degrees_north");
  } else {
    text("standard_name", is_x ? "projection_x_coordinate" : "projection_y_coordinate");
    text("units", "m");
  }
  dim->SetIndexingVariable(var);
}

// NetCDF-4 with CF coordinates: one variable per column, named as the column.
void write_netcdf(const GeoSites& s, const Cells& c, const Crs& crs, const std::string& output) {
  GdalOutput out(output);
  const char* options[] = {"FORMAT=NC4", nullptr};
  Dataset d(driver("netCDF", output)->CreateMultiDimensional(out.temporary().c_str(), nullptr, const_cast<char**>(options)));
  if (!d) tools::fail(output, 0, "cannot write: " + gdal_message());
  auto root = d->GetRootGroup();
  const char* yname = crs.geographic ? "lat" : "y";
  const char* xname = crs.geographic ? "lon" : "x";
  auto ydim = root->CreateDimension(yname, GDAL_DIM_TYPE_HORIZONTAL_Y, "NORTH", static_cast<GUInt64>(c.y.cells));
  auto xdim = root->CreateDimension(xname, GDAL_DIM_TYPE_HORIZONTAL_X, "EAST", static_cast<GUInt64>(c.x.cells));
  if (!ydim || !xdim) tools::fail(output, 0, "cannot write: " + gdal_message());
  coordinate(*root, ydim, c.y, false, crs, output);
  coordinate(*root, xdim, c.x, true, crs, output);
  OGRSpatialReference srs;
  srs.importFromWkt(crs.wkt.c_str());
  // Without this GDAL 3 would follow the authority's axis order, which for EPSG:4326 is latitude
  // first, against the x, y order used here.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const char* compress[] = {"COMPRESS=DEFLATE", nullptr};
  for (std::size_t b = 0; b < c.bands.size(); ++b) {
    // The dimensions are listed y then x because the last one varies fastest, as x does in the
    // bands.
    auto var = root->CreateMDArray(s.names[b], {ydim, xdim}, GDALExtendedDataType::Create(GDT_Float32),
                                   const_cast<char**>(compress));
    if (!var || !var->SetNoDataValue(std::nan("")) || !var->SetSpatialRef(&srs))
      tools::fail(output, 0, "cannot write: " + gdal_message());
    const GUInt64 start[2] = {0, 0};
    const size_t count[2] = {static_cast<size_t>(c.y.cells), static_cast<size_t>(c.x.cells)};
    // Needs no flip, unlike the GeoTIFF: row 0 in memory goes with the first value of the y
    // coordinate variable.
    if (!var->Write(start, count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float32), c.bands[b].data()))
      tools::fail(output, 0, "cannot write: " + gdal_message());
  }
  auto conventions = root->CreateAttribute("Conventions", {}, GDALExtendedDataType::CreateString());
  if (!conventions || !conventions->Write("CF-1.8")) tools::fail(output, 0, "cannot write: " + gdal_message());
  root.reset();
  close_checked(std::move(d), output);
  out.commit();
}

}  // namespace

namespace gdal {

void export_raster(const std::string& result_file, const GeoSites& sites, const Crs& crs, const std::string& output,
                   RasterFormat format) {
  // The grid is fitted before a writer opens its output, so sites that are not on a regular grid
  // fail with no file begun.
  const Cells cells = cells_of(sites, grid_of(sites, result_file));
  if (format == RasterFormat::geotiff) write_geotiff(sites, cells, crs, output);
  else write_netcdf(sites, cells, crs, output);
}

}  // namespace gdal

}  // namespace plot
