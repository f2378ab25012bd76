#include "geodata/module.h"

#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "tools/failure.h"
#include "geodata/gdal_dataset.h"
#include "geodata/gdal_output.h"
#include "geodata/gdal_session.h"
#include "results/site_grid.h"

namespace plot {
namespace {

using results::CoordUnits;
using results::coordinate_units;
using results::GridAxis;
using results::regular_grid;
using results::SiteGrid;

// The raster's cells: per column, row 0 at the lowest y, NaN where there is no value,
// and each cell's status beside it.
struct Cells {
  GridAxis x, y;
  std::vector<std::vector<float>> bands;
  std::vector<std::vector<std::uint8_t>> status;
};

// The sites that have a position (neither AF nor AL asterisks; the others take no part
// in either axis), and their x and y in units of the fields' last decimal, from the
// fields' own text.
struct PlacedSites {
  std::vector<std::size_t> site;
  std::vector<CoordUnits> x, y;
  bool countable = true;  // false when a coordinate is too large to count in units
};

PlacedSites placed_sites(const GeoSites& s) {
  PlacedSites p;
  p.site.reserve(s.placed), p.x.reserve(s.placed), p.y.reserve(s.placed);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!s.has_position(i)) continue;
    const std::optional<CoordUnits> x = coordinate_units(s.x_text(i), s.decimals), y = coordinate_units(s.y_text(i), s.decimals);
    if (!x || !y) {
      p.countable = false;
      continue;
    }
    p.site.push_back(i);
    p.x.push_back(*x);
    p.y.push_back(*y);
  }
  return p;
}

// The grid of the placed sites; a file whose sites are not on one fails.
SiteGrid grid_of(const GeoSites& s, const PlacedSites& p, const std::string& result_file) {
  std::optional<SiteGrid> grid = p.countable ? regular_grid(p.x, p.y, s.decimals) : std::nullopt;
  if (!grid)
    tools::fail(result_file, 0,
         "its sites do not lie on a regular grid, so they make no raster; export them as points to .gpkg, .geojson "
         "or .csv");
  return *grid;
}

// The cell of each placed site (its index in a band); a cell given twice fails, naming
// both lines, since a raster holds one value per cell.
std::vector<std::size_t> cell_of_sites(const GeoSites& s, const PlacedSites& p, const SiteGrid& g,
                                       const std::string& result_file) {
  const std::size_t nx = static_cast<std::size_t>(g.x.cells), ny = static_cast<std::size_t>(g.y.cells);
  std::vector<std::int32_t> first_line(nx * ny, 0);
  std::vector<std::size_t> cell(p.site.size());
  for (std::size_t k = 0; k < p.site.size(); ++k) {
    const auto col = static_cast<std::size_t>(g.x.cell(p.x[k])), row = static_cast<std::size_t>(g.y.cell(p.y[k]));
    const std::int32_t line = s.line[p.site[k]];
    std::int32_t& first = first_line[row * nx + col];
    if (first != 0)
      tools::fail(result_file, line,
                  "the site of line " + std::to_string(first) +
                      " given again: a raster holds one value per cell; export the sites as points to .gpkg, "
                      ".geojson or .csv");
    first = line;
    cell[k] = row * nx + col;
  }
  return cell;
}

Cells cells_of(const GeoSites& s, const std::string& result_file) {
  const PlacedSites p = placed_sites(s);
  const SiteGrid g = grid_of(s, p, result_file);
  Cells c{g.x, g.y, {}, {}};
  const std::vector<std::size_t> cell = cell_of_sites(s, p, g, result_file);
  const std::size_t n = static_cast<std::size_t>(g.x.cells) * static_cast<std::size_t>(g.y.cells);
  for (std::size_t b = 0; b < s.values.size(); ++b) {
    std::vector<float> band(n, std::nanf(""));
    std::vector<std::uint8_t> status(n, static_cast<std::uint8_t>(FieldStatus::no_site));
    for (std::size_t k = 0; k < p.site.size(); ++k) {
      band[cell[k]] = s.values[b][p.site[k]];
      status[cell[k]] = static_cast<std::uint8_t>(s.status[b][p.site[k]]);
    }
    c.bands.push_back(std::move(band));
    c.status.push_back(std::move(status));
  }
  return c;
}

GDALDriver* driver(const char* name, const std::string& output) {
  start_gdal();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(name);
  if (!d) tools::fail(output, 0, std::string("this GDAL has no ") + name + " driver");
  return d;
}

// The flags of a status band or variable: every code the program's status takes on a
// grid, and their names, as gstcalc gives them.
struct Flags {
  std::vector<double> values;
  std::string text, meanings;  // the values as a GeoTIFF's metadata holds them; their names
};

Flags flags_of(const tables::Description& program) {
  Flags f;
  for (const FieldStatus code : status_codes(program, true)) {
    const auto n = static_cast<unsigned>(code);
    f.values.push_back(n);
    // Built by append, which GCC 12 at -O3 does not flag.
    if (!f.text.empty()) f.text.append(" "), f.meanings.append(" ");
    f.text.append(std::to_string(n));
    f.meanings.append(status_name(code));
  }
  return f;
}

// The status variable's CF long_name.
std::string status_long_name(const std::string& column) { return "what " + column + " is"; }

// What the status tells: the export's note where the tables told the kinds, else what a
// result file alone cannot.
std::string status_note(const ExportNotes& notes, const tables::Description& program) {
  return notes.status_note.empty() ? result_file_status_note(program) : notes.status_note;
}

// A parameter's value as metadata text: the shortest that reads back to the same double.
std::string number_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The least and greatest value of a band, NaN (no value) left out; none when it has none.
std::optional<std::array<double, 2>> value_range(const std::vector<float>& band) {
  std::optional<std::array<double, 2>> r;
  for (const float v : band) {
    if (std::isnan(v)) continue;
    if (!r) r = std::array<double, 2>{v, v};
    else (*r)[0] = std::min((*r)[0], double{v}), (*r)[1] = std::max((*r)[1], double{v});
  }
  return r;
}

// What a value column holds, for CF's long_name.
std::string long_name(const std::string& column) {
  if (column == "B") return "return level";
  if (column == "BL") return "return level, counts less one standard deviation";
  if (column == "BR") return "return level, counts plus one standard deviation";
  if (column == "T") return "return period";
  return column;
}

// GeoTIFF: north up, so its rows run from the highest y down; the value bands, then a
// status band per value band (its codes those of status_codes, 5 a cell without a site),
// all float32 as a GeoTIFF holds one type. Its geotransform is made from the fields'
// decimal units, so that each cell's centre rounds back to its site's text.
void write_geotiff(const GeoSites& s, const Cells& c, const Crs& crs, const std::string& output,
                   const ExportNotes& notes) {
  const int nx = c.x.cells, ny = c.y.cells;
  const std::size_t values = c.bands.size();
  const char* options[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", "TILED=YES", nullptr};
  GdalOutput out(output);
  Dataset d(driver("GTiff", output)->Create(out.temporary().c_str(), nx, ny, static_cast<int>(2 * values),
                                            GDT_Float32, const_cast<char**>(options)));
  if (!d) tools::fail(output, 0, "cannot write: " + gdal_message());
  // From whole units: the edges half a step from the centres, exact in units, divided once.
  const CoordUnits top_units = c.y.first_units + (ny - 1) * c.y.step_units;
  auto units = [](CoordUnits u, double scale) { return static_cast<double>(u) / scale; };
  double transform[6] = {units(2 * c.x.first_units - c.x.step_units, 2 * c.x.scale()), c.x.step(), 0,
                         units(2 * top_units + c.y.step_units, 2 * c.y.scale()), 0, -c.y.step()};
  d->SetGeoTransform(transform);
  d->SetProjection(crs.wkt.c_str());
  d->SetMetadataItem("TIFFTAG_IMAGEDESCRIPTION", notes.title.c_str());
  d->SetMetadataItem("TIFFTAG_SOFTWARE", notes.history.c_str());
  d->SetMetadataItem("source", notes.source.c_str());
  d->SetMetadataItem("status_note", status_note(notes, *s.program).c_str());
  for (const auto& [name, value] : notes.parameters) d->SetMetadataItem(name.c_str(), number_text(value).c_str());
  const Flags f = flags_of(*s.program);
  for (std::size_t b = 0; b < 2 * values; ++b) {
    const bool flags = b >= values;
    const std::size_t column = flags ? b - values : b;
    GDALRasterBand* band = d->GetRasterBand(static_cast<int>(b) + 1);
    band->SetDescription((s.names[column] + (flags ? "_status" : "")).c_str());
    band->SetNoDataValue(std::nan(""));
    if (flags) {
      band->SetMetadataItem("flag_values", f.text.c_str());
      band->SetMetadataItem("flag_meanings", f.meanings.c_str());
    } else {
      band->SetMetadataItem("long_name", long_name(s.names[column]).c_str());
      if (!notes.units.empty()) band->SetUnitType(notes.units.c_str());
    }
    std::vector<float> status;
    if (flags) status.assign(c.status[column].begin(), c.status[column].end());
    const std::vector<float>& cells = flags ? status : c.bands[column];
    // Bottom row first in memory: written with a negative line stride from the top.
    const float* top = cells.data() + static_cast<std::size_t>(ny - 1) * static_cast<std::size_t>(nx);
    if (band->RasterIO(GF_Write, 0, 0, nx, ny, const_cast<float*>(top), nx, ny, GDT_Float32, 0,
                       -static_cast<GSpacing>(nx) * static_cast<GSpacing>(sizeof(float))) != CE_None)
      tools::fail(output, 0, "cannot write: " + gdal_message());
  }
  close_checked(std::move(d), output);
  out.commit();
}

// Attributes of a NetCDF variable or group, each failing as a write does.
class Attributes {
 public:
  Attributes(GDALIHasAttribute& object, const std::string& output) : object_(object), output_(output) {}
  void text(const char* name, const std::string& value) {
    auto attr = object_.CreateAttribute(name, {}, GDALExtendedDataType::CreateString());
    if (!attr || !attr->Write(value.c_str())) tools::fail(output_, 0, "cannot write: " + gdal_message());
  }
  // Numbers stored as the type (from doubles that it holds exactly).
  void numbers(const char* name, GDALDataType type, const double* values, std::size_t n) {
    auto attr = object_.CreateAttribute(name, {n}, GDALExtendedDataType::Create(type));
    if (!attr || !attr->Write(values, n)) tools::fail(output_, 0, "cannot write: " + gdal_message());
  }

 private:
  GDALIHasAttribute& object_;
  const std::string& output_;
};

// A coordinate variable of the CF conventions, indexing its dimension.
void coordinate(GDALGroup& root, const std::shared_ptr<GDALDimension>& dim, const GridAxis& a, bool is_x, const Crs& crs,
                const std::string& output) {
  std::vector<double> centres(static_cast<std::size_t>(a.cells));
  for (int k = 0; k < a.cells; ++k) centres[static_cast<std::size_t>(k)] = a.centre(k);
  auto var = root.CreateMDArray(dim->GetName(), {dim}, GDALExtendedDataType::Create(GDT_Float64));
  if (!var) tools::fail(output, 0, "cannot write: " + gdal_message());
  const GUInt64 start[1] = {0};
  const size_t count[1] = {centres.size()};
  if (!var->Write(start, count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64), centres.data()))
    tools::fail(output, 0, "cannot write: " + gdal_message());
  Attributes attrs(*var, output);
  if (crs.geographic) {
    attrs.text("standard_name", is_x ? "longitude" : "latitude");
    attrs.text("long_name", is_x ? "longitude" : "latitude");
    attrs.text("units", is_x ? "degrees_east" : "degrees_north");
  } else {
    attrs.text("standard_name", is_x ? "projection_x_coordinate" : "projection_y_coordinate");
    attrs.text("long_name", is_x ? "x coordinate of projection" : "y coordinate of projection");
    attrs.text("units", crs.units);
  }
  // Geographic axes only: GDAL takes an x coordinate with axis X for longitude, and
  // moves projected eastings from 180 to 540 by -360.
  if (crs.geographic) attrs.text("axis", is_x ? "X" : "Y");
  dim->SetIndexingVariable(var);
}

// Writes a 2-D variable of the raster, in rows from the lowest y.
void write_cells(GDALMDArray& var, const Cells& c, GDALDataType type, const void* data, const std::string& output) {
  const GUInt64 start[2] = {0, 0};
  const size_t count[2] = {static_cast<size_t>(c.y.cells), static_cast<size_t>(c.x.cells)};
  if (!var.Write(start, count, nullptr, nullptr, GDALExtendedDataType::Create(type), data))
    tools::fail(output, 0, "cannot write: " + gdal_message());
}

// NetCDF-4 with CF coordinates: one variable per column, named as the column, and its
// flag variable COLUMN_status beside it.
void write_netcdf(const GeoSites& s, const Cells& c, const Crs& crs, const std::string& output,
                  const ExportNotes& notes) {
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
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const char* compress[] = {"COMPRESS=DEFLATE", nullptr};
  const Flags f = flags_of(*s.program);
  for (std::size_t b = 0; b < c.bands.size(); ++b) {
    const std::string flags = s.names[b] + "_status";
    auto var = root->CreateMDArray(s.names[b], {ydim, xdim}, GDALExtendedDataType::Create(GDT_Float32),
                                   const_cast<char**>(compress));
    if (!var || !var->SetNoDataValue(std::nan("")) || !var->SetSpatialRef(&srs))
      tools::fail(output, 0, "cannot write: " + gdal_message());
    write_cells(*var, c, GDT_Float32, c.bands[b].data(), output);
    Attributes attrs(*var, output);
    attrs.text("long_name", long_name(s.names[b]));
    if (!notes.units.empty()) attrs.text("units", notes.units);
    if (const auto range = value_range(c.bands[b])) attrs.numbers("actual_range", GDT_Float32, range->data(), 2);
    attrs.text("ancillary_variables", flags);
    auto status = root->CreateMDArray(flags, {ydim, xdim}, GDALExtendedDataType::Create(GDT_Byte),
                                      const_cast<char**>(compress));
    if (!status || !status->SetSpatialRef(&srs)) tools::fail(output, 0, "cannot write: " + gdal_message());
    write_cells(*status, c, GDT_Byte, c.status[b].data(), output);
    Attributes flag_attrs(*status, output);
    flag_attrs.text("long_name", status_long_name(s.names[b]));
    flag_attrs.numbers("flag_values", GDT_Byte, f.values.data(), f.values.size());
    flag_attrs.text("flag_meanings", f.meanings);
    flag_attrs.text("comment", status_note(notes, *s.program));
  }
  Attributes attrs(*root, output);
  attrs.text("Conventions", "CF-1.8");
  attrs.text("title", notes.title);
  attrs.text("history", notes.time + " " + notes.history);
  attrs.text("source", notes.source);
  // GMT's registration: the values are cells, centred on the coordinates (not nodes).
  const double pixel_registration = 1;
  attrs.numbers("node_offset", GDT_Int32, &pixel_registration, 1);
  attrs.text("status_note", status_note(notes, *s.program));
  for (const auto& [name, value] : notes.parameters) attrs.numbers(name.c_str(), GDT_Float64, &value, 1);
  root.reset();
  close_checked(std::move(d), output);
  out.commit();
}

}  // namespace

namespace gdal {

void export_raster(const std::string& result_file, const GeoSites& sites, const Crs& crs, const std::string& output,
                   RasterFormat format, const ExportNotes& notes) {
  const Cells cells = cells_of(sites, result_file);
  assert(sites.program);  // a file with a site has its program
  if (format == RasterFormat::geotiff) write_geotiff(sites, cells, crs, output, notes);
  else write_netcdf(sites, cells, crs, output, notes);
}

}  // namespace gdal

}  // namespace plot
