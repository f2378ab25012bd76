// gst-plot's geodata outputs, exported by gst-plot itself, read back by readers of their
// own: GDAL's C API for the GeoTIFF (geotransform, bands, CRS), the NetCDF file's
// multidimensional arrays (coordinates, values, units), the GeoJSON and the CSV, and
// SQLite for the GeoPackage's rows, points and CRS. Every expectation comes from the
// result file's decimal text: a coordinate is the double nearest its text, a value the
// float nearest it, and a raster's edges the doubles of the decimals half a step beyond
// the outer sites. Names with quotes (' and ") pass through every format.
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/float_bits.h"
#include "support/program_run.h"
#include "tools/process.h"

#ifndef GST_PLOT_EXE
#error "GST_PLOT_EXE is set by the build: the gst-plot to run"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::bits;
using testing_support::hex;

std::string hex(double d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%a", d);
  return buf;
}
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }
double exact(const char* text) { return std::strtod(text, nullptr); }
float single(const char* text) { return std::strtof(text, nullptr); }

// gst-plot run with the arguments: its exit status and what it wrote (standard error too).
struct Run {
  int status;
  std::string output;
};
Run gst_plot(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", GST_PLOT_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::optional<tools::Captured> r = tools::capture(argv);
  if (!r) return {-1, "cannot start sh"};
  return {r->status, r->out};
}

// A site of a DREVOK result file, as decimal text; "*" for a field of asterisks.
struct Site {
  std::string af, al, b, bl, br;
  const std::string& field(int k) const {
    const std::string* f[] = {&af, &al, &b, &bl, &br};
    return *f[k];
  }
};
constexpr const char* kNames[] = {"AF", "AL", "B", "BL", "BR"};

bool stars(const std::string& t) { return t == "*"; }
bool marker(const std::string& t) { return t == "1.0000"; }
// Whether value column k (2 to 4) of the site holds a value.
bool holds_value(const Site& s, int k) { return !stars(s.field(k)) && !marker(s.field(k)); }
// The status of value column k: 0 a value, 1 the marker, 2 asterisks.
int status_of(const Site& s, int k) { return stars(s.field(k)) ? 2 : marker(s.field(k)) ? 1 : 0; }

std::string result_text(const std::vector<Site>& sites) {
  std::string text;
  for (const Site& s : sites) {
    text += ' ';
    for (int k = 0; k < 5; ++k) {
      const std::string& f = s.field(k);
      const std::string shown = stars(f) ? "********" : f;
      text += "  " + std::string(8 - shown.size(), ' ') + shown;
    }
    text += "\r\n";
  }
  return text;
}

// A grid of sites: its columns' AL and rows' AF as text, lowest first, and the raster's
// edges and steps as the decimals they are.
struct Grid {
  const char* name;
  std::vector<const char*> al, af;
  const char *left, *x_step, *top, *y_step;
  std::vector<std::string> crs;  // --crs and its argument, or nothing for EPSG:4326
  const char* x_units;           // the NetCDF x coordinate's units
  const char* y_units;
  double linear_metres;          // the CRS's linear unit in metres; 0 for degrees
};

// The grid's sites, from the north down, west to east; cell (1, 0) of the lowest row has
// no site, one site has the marker in B and one asterisks in BR.
struct GridSites {
  std::vector<Site> sites;
  std::vector<int> col, row;  // each site's cell, row 0 the lowest
};
GridSites sites_of(const Grid& g) {
  GridSites s;
  int k = 0;
  for (int r = static_cast<int>(g.af.size()) - 1; r >= 0; --r)
    for (int c = 0; c < static_cast<int>(g.al.size()); ++c, ++k) {
      if (r == 0 && c == 1) continue;
      char b[16], bl[16], br[16];
      std::snprintf(b, sizeof b, "%.4f", 3.0 + 0.0137 * k);
      std::snprintf(bl, sizeof bl, "%.4f", 2.75 + 0.0137 * k);
      std::snprintf(br, sizeof br, "%.4f", 3.25 + 0.0111 * k);
      Site site{g.af[static_cast<std::size_t>(r)], g.al[static_cast<std::size_t>(c)], b, bl, br};
      if (k == 2) site.b = "1.0000";
      if (k == 3) site.br = "*";
      s.sites.push_back(site);
      s.col.push_back(c);
      s.row.push_back(r);
    }
  return s;
}

// --- GDAL's C API, closed with its scope -------------------------------------------

struct GdalClose {
  void operator()(void* d) const { GDALClose(d); }
};
using Dataset = std::unique_ptr<void, GdalClose>;

Dataset open(const std::string& path, unsigned flags) {
  GDALAllRegister();
  return Dataset(GDALOpenEx(path.c_str(), flags | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr));
}

// The CRS's authority code, whether it is geographic, and its linear unit in metres.
struct CrsSeen {
  std::string code;
  bool geographic;
  double metres;
};
CrsSeen seen(OGRSpatialReferenceH srs) {
  if (!srs) return {"none", false, 0};
  const char* code = OSRGetAuthorityCode(srs, nullptr);
  const bool geographic = OSRIsGeographic(srs) != 0;
  return {code ? code : "", geographic, geographic ? 0.0 : OSRGetLinearUnits(srs, nullptr)};
}

void expect_crs(const CrsSeen& s, const Grid& g, const std::string& where) {
  EXPECT_EQ(s.geographic, g.linear_metres == 0) << where;
  EXPECT_EQ(s.metres, g.linear_metres) << where;
  if (g.crs.empty()) {
    EXPECT_EQ(s.code, "4326") << where;
  }
}

// The status of a cell without a site.
constexpr float kNoSite = 5.0f;

// Each site's cell holds its values bit for bit and its statuses; every other cell no
// value and status kNoSite. `cell(name, col, row)` reads a band's cell, row 0 the lowest.
template <class Cell>
void expect_cells(const GridSites& gs, const Grid& g, Cell cell, const std::string& where) {
  const int nx = static_cast<int>(g.al.size()), ny = static_cast<int>(g.af.size());
  std::vector<bool> seen_cell(static_cast<std::size_t>(nx * ny), false);
  for (std::size_t i = 0; i < gs.sites.size(); ++i) {
    const Site& s = gs.sites[i];
    const int c = gs.col[i], r = gs.row[i];
    seen_cell[static_cast<std::size_t>(r * nx + c)] = true;
    for (int k = 2; k < 5; ++k) {
      const std::string name = kNames[k];
      const float v = cell(name, c, r);
      if (holds_value(s, k)) {
        EXPECT_EQ(bits(v), bits(single(s.field(k).c_str()))) << where << " " << name << " of " << s.af << " " << s.al << ": "
                                                             << hex(v);
      } else {
        EXPECT_TRUE(std::isnan(v)) << where << " " << name << " of " << s.af << " " << s.al << ": " << hex(v);
      }
      EXPECT_EQ(cell(name + "_status", c, r), static_cast<float>(status_of(s, k))) << where << " " << name << "_status of " << s.af
                                                                                << " " << s.al;
    }
  }
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      if (seen_cell[static_cast<std::size_t>(r * nx + c)]) continue;
      EXPECT_TRUE(std::isnan(cell("B", c, r))) << where << " cell without a site (" << c << ", " << r << ")";
      EXPECT_EQ(cell("B_status", c, r), kNoSite) << where << " cell without a site (" << c << ", " << r << ")";
    }
}

void check_geotiff(const std::string& path, const Grid& g, const GridSites& gs) {
  const std::string where = "GeoTIFF " + path;
  Dataset d = open(path, GDAL_OF_RASTER | GDAL_OF_READONLY);
  ASSERT_TRUE(d) << where << ": " << CPLGetLastErrorMsg();
  const int nx = static_cast<int>(g.al.size()), ny = static_cast<int>(g.af.size());
  ASSERT_EQ(GDALGetRasterXSize(d.get()), nx) << where;
  ASSERT_EQ(GDALGetRasterYSize(d.get()), ny) << where;
  double t[6];
  ASSERT_EQ(GDALGetGeoTransform(d.get(), t), CE_None) << where;
  const double want[6] = {exact(g.left), exact(g.x_step), 0, exact(g.top), 0, -exact(g.y_step)};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(bits(t[k]), bits(want[k])) << where << " geotransform[" << k << "] " << hex(t[k]) << " want " << hex(want[k]);
  expect_crs(seen(GDALGetSpatialRef(d.get())), g, where);
  // The bands by their descriptions, read whole as float32, the top row first.
  ASSERT_EQ(GDALGetRasterCount(d.get()), 6) << where;
  std::vector<std::pair<std::string, std::vector<float>>> bands;
  for (int b = 1; b <= 6; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(d.get(), b);
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Float32) << where;
    std::vector<float> v(static_cast<std::size_t>(nx * ny));
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, nx, ny, v.data(), nx, ny, GDT_Float32, 0, 0), CE_None) << where;
    bands.emplace_back(GDALGetDescription(band), std::move(v));
  }
  expect_cells(gs, g, [&](const std::string& name, int c, int r) {
    for (const auto& [n, v] : bands)
      if (n == name) return v[static_cast<std::size_t>((ny - 1 - r) * nx + c)];
    ADD_FAILURE() << where << ": no band " << name;
    return 0.0f;
  }, where);
}

// A NetCDF array read whole, as doubles, with its units attribute.
struct Array {
  std::vector<double> v;
  std::string units;
  bool found = false;
};
Array read_array(GDALGroupH root, const char* name) {
  Array a;
  GDALMDArrayH array = GDALGroupOpenMDArray(root, name, nullptr);
  if (!array) return a;
  a.found = true;
  a.v.resize(static_cast<std::size_t>(GDALMDArrayGetTotalElementsCount(array)));
  std::size_t n = 0;
  GDALDimensionH* dims = GDALMDArrayGetDimensions(array, &n);
  std::vector<GUInt64> start(n, 0);
  std::vector<size_t> count(n);
  for (std::size_t k = 0; k < n; ++k) count[k] = static_cast<size_t>(GDALDimensionGetSize(dims[k]));
  GDALReleaseDimensions(dims, n);
  GDALExtendedDataTypeH type = GDALExtendedDataTypeCreate(GDT_Float64);
  if (!GDALMDArrayRead(array, start.data(), count.data(), nullptr, nullptr, type, a.v.data(), nullptr, 0)) a.found = false;
  GDALExtendedDataTypeRelease(type);
  if (GDALAttributeH u = GDALMDArrayGetAttribute(array, "units")) {
    if (const char* s = GDALAttributeReadAsString(u)) a.units = s;
    GDALAttributeRelease(u);
  }
  GDALMDArrayRelease(array);
  return a;
}

void check_netcdf(const std::string& path, const Grid& g, const GridSites& gs) {
  const std::string where = "NetCDF " + path;
  Dataset d = open(path, GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY);
  ASSERT_TRUE(d) << where << ": " << CPLGetLastErrorMsg();
  GDALGroupH root = GDALDatasetGetRootGroup(d.get());
  ASSERT_TRUE(root) << where;
  const bool geographic = g.linear_metres == 0;
  const Array x = read_array(root, geographic ? "lon" : "x"), y = read_array(root, geographic ? "lat" : "y");
  ASSERT_TRUE(x.found && y.found) << where << ": no coordinates";
  ASSERT_EQ(x.v.size(), g.al.size()) << where;
  ASSERT_EQ(y.v.size(), g.af.size()) << where;
  for (std::size_t k = 0; k < g.al.size(); ++k)
    EXPECT_EQ(bits(x.v[k]), bits(exact(g.al[k]))) << where << " x[" << k << "] " << hex(x.v[k]) << " want " << g.al[k];
  for (std::size_t k = 0; k < g.af.size(); ++k)
    EXPECT_EQ(bits(y.v[k]), bits(exact(g.af[k]))) << where << " y[" << k << "] " << hex(y.v[k]) << " want " << g.af[k];
  EXPECT_EQ(x.units, g.x_units) << where;
  EXPECT_EQ(y.units, g.y_units) << where;
  std::vector<std::pair<std::string, Array>> vars;
  for (const char* n : {"B", "BL", "BR", "B_status", "BL_status", "BR_status"}) {
    vars.emplace_back(n, read_array(root, n));
    EXPECT_TRUE(vars.back().second.found) << where << ": no variable " << n;
  }
  // The values' own type: float32, so that a double read of them is exact.
  if (GDALMDArrayH b = GDALGroupOpenMDArray(root, "B", nullptr)) {
    GDALExtendedDataTypeH type = GDALMDArrayGetDataType(b);
    EXPECT_EQ(GDALExtendedDataTypeGetNumericDataType(type), GDT_Float32) << where;
    GDALExtendedDataTypeRelease(type);
    GDALMDArrayRelease(b);
  }
  GDALGroupRelease(root);
  const std::size_t nx = g.al.size();
  expect_cells(gs, g, [&](const std::string& name, int c, int r) {
    for (const auto& [n, a] : vars)
      if (n == name && a.found) return static_cast<float>(a.v[static_cast<std::size_t>(r) * nx + static_cast<std::size_t>(c)]);
    return std::nanf("");
  }, where);
}

// --- SQLite ------------------------------------------------------------------------

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// A SQL identifier in double quotes, a double quote in it doubled.
std::string identifier(const std::string& name) {
  std::string q = "\"";
  for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

// The point of a GeoPackage geometry blob: its srs id, x and y.
struct Point {
  std::int32_t srs;
  double x, y;
};
std::optional<Point> point_of(const unsigned char* b, int size) {
  if (size < 8 || b[0] != 'G' || b[1] != 'P') return std::nullopt;
  const bool little = (b[3] & 1) != 0;
  const int envelope[] = {0, 32, 48, 48, 64};
  const int e = (b[3] >> 1) & 7;
  if (e > 4) return std::nullopt;
  const int wkb = 8 + envelope[e];
  if (size < wkb + 21 || !little || b[wkb] != 1) return std::nullopt;  // little-endian WKB, as GDAL writes
  std::uint32_t type;
  std::int32_t srs;
  Point p{};
  std::memcpy(&srs, b + 4, 4);
  std::memcpy(&type, b + wkb + 1, 4);
  if (type != 1) return std::nullopt;
  std::memcpy(&p.x, b + wkb + 5, 8);
  std::memcpy(&p.y, b + wkb + 13, 8);
  p.srs = srs;
  return p;
}

// The status text a site's row holds: COLUMN=reason for each field without a value.
std::string status_text(const Site& s) {
  std::string t;
  for (int k = 0; k < 5; ++k) {
    const char* why = stars(s.field(k)) ? "value_too_large" : k >= 2 && marker(s.field(k)) ? "no_crossing_searched" : nullptr;
    if (why) t += (t.empty() ? "" : " ") + std::string(kNames[k]) + "=" + why;
  }
  return t;
}

void check_geopackage(const std::string& path, const std::string& layer, const std::vector<Site>& sites) {
  const std::string where = "GeoPackage " + path + ", layer " + layer;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << where;
  std::unique_ptr<sqlite3, SqliteClose> db(raw);
  auto query = [&](const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &s, nullptr), SQLITE_OK) << where << ": " << sql << ": " << sqlite3_errmsg(db.get());
    return std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>(s, sqlite3_finalize);
  };
  // The layer is listed by its name, with its CRS in degrees.
  {
    auto s = query("SELECT c.table_name, g.srs_id, r.definition FROM gpkg_contents c JOIN gpkg_geometry_columns g ON "
                   "g.table_name = c.table_name JOIN gpkg_spatial_ref_sys r ON r.srs_id = g.srs_id");
    ASSERT_TRUE(s);
    ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW) << where;
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)), layer) << where;
    EXPECT_EQ(sqlite3_column_int(s.get(), 1), 4326) << where;
    const std::string definition = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2));
    EXPECT_NE(definition.find("UNIT[\"degree\""), std::string::npos) << where << ": " << definition;
    EXPECT_EQ(sqlite3_step(s.get()), SQLITE_DONE) << where << ": more than one layer";
  }
  auto s = query("SELECT fid, line, AF, AL, B, BL, BR, status, geom FROM " + identifier(layer) + " ORDER BY fid");
  ASSERT_TRUE(s);
  std::size_t i = 0;
  for (; sqlite3_step(s.get()) == SQLITE_ROW; ++i) {
    ASSERT_LT(i, sites.size()) << where << ": more rows than lines";
    const Site& site = sites[i];
    const std::string at = where + " line " + std::to_string(i + 1);
    EXPECT_EQ(sqlite3_column_int64(s.get(), 0), static_cast<sqlite3_int64>(i + 1)) << at;
    EXPECT_EQ(sqlite3_column_int64(s.get(), 1), static_cast<sqlite3_int64>(i + 1)) << at;
    for (int k = 0; k < 5; ++k) {
      const bool value = k < 2 ? !stars(site.field(k)) : holds_value(site, k);
      if (!value) {
        EXPECT_EQ(sqlite3_column_type(s.get(), 2 + k), SQLITE_NULL) << at << " " << kNames[k];
        continue;
      }
      ASSERT_EQ(sqlite3_column_type(s.get(), 2 + k), SQLITE_FLOAT) << at << " " << kNames[k];
      const double v = sqlite3_column_double(s.get(), 2 + k);
      if (k < 2) {
        // A coordinate is the double nearest its decimal, as in every format; SQLite
        // keeps no sign of a zero in a REAL column.
        const double want = std::strtod(site.field(k).c_str(), nullptr);
        if (want == 0) EXPECT_EQ(v, 0.0) << at << " " << kNames[k] << " " << hex(v);
        else EXPECT_EQ(bits(v), bits(want)) << at << " " << kNames[k] << " " << hex(v);
        continue;
      }
      EXPECT_EQ(bits(v), bits(static_cast<double>(single(site.field(k).c_str())))) << at << " " << kNames[k] << " " << hex(v);
    }
    const std::string want = status_text(site);
    if (want.empty()) {
      EXPECT_EQ(sqlite3_column_type(s.get(), 7), SQLITE_NULL) << at << " status";
    } else {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 7));
      EXPECT_EQ(t ? std::string(t) : "NULL", want) << at << " status";
    }
    if (stars(site.af) || stars(site.al)) {
      EXPECT_EQ(sqlite3_column_type(s.get(), 8), SQLITE_NULL) << at << ": a point for a site without a position";
      continue;
    }
    const std::optional<Point> p =
        point_of(static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 8)), sqlite3_column_bytes(s.get(), 8));
    ASSERT_TRUE(p) << at << ": no point";
    EXPECT_EQ(p->srs, 4326) << at;
    EXPECT_EQ(bits(p->x), bits(std::strtod(site.al.c_str(), nullptr))) << at << " x " << hex(p->x);
    EXPECT_EQ(bits(p->y), bits(std::strtod(site.af.c_str(), nullptr))) << at << " y " << hex(p->y);
  }
  EXPECT_EQ(i, sites.size()) << where;
  // GDAL finds the layer by its name, with every feature and the CRS.
  Dataset d = open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY);
  ASSERT_TRUE(d) << where << ": " << CPLGetLastErrorMsg();
  OGRLayerH l = GDALDatasetGetLayerByName(d.get(), layer.c_str());
  ASSERT_TRUE(l) << where << ": GDAL finds no layer of that name";
  EXPECT_EQ(OGR_L_GetFeatureCount(l, 1), static_cast<GIntBig>(sites.size())) << where;
  EXPECT_EQ(seen(OGR_L_GetSpatialRef(l)).code, "4326") << where;
}

// The GeoJSON or CSV read through GDAL: a feature per line, its values as the float
// nearest their text (none where a field holds none), its point at (AL, AF).
void check_table(const std::string& path, const std::vector<Site>& sites, bool geojson) {
  const std::string where = (geojson ? "GeoJSON " : "CSV ") + path;
  Dataset d = open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY);
  ASSERT_TRUE(d) << where << ": " << CPLGetLastErrorMsg();
  ASSERT_EQ(GDALDatasetGetLayerCount(d.get()), 1) << where;
  OGRLayerH l = GDALDatasetGetLayer(d.get(), 0);
  ASSERT_EQ(OGR_L_GetFeatureCount(l, 1), static_cast<GIntBig>(sites.size())) << where;
  OGR_L_ResetReading(l);
  for (const Site& site : sites) {
    OGRFeatureH f = OGR_L_GetNextFeature(l);
    ASSERT_TRUE(f) << where;
    const std::string at = where + " site " + site.af + " " + site.al;
    for (int k = geojson ? 0 : 2; k < 5; ++k) {
      const int field = OGR_F_GetFieldIndex(f, kNames[k]);
      ASSERT_GE(field, 0) << at << ": no field " << kNames[k];
      const bool value = k < 2 ? !stars(site.field(k)) : holds_value(site, k);
      const bool set = OGR_F_IsFieldSetAndNotNull(f, field) && std::strlen(OGR_F_GetFieldAsString(f, field)) > 0;
      EXPECT_EQ(set, value) << at << " " << kNames[k];
      if (value && set) {
        const float v = single(OGR_F_GetFieldAsString(f, field));
        EXPECT_EQ(bits(v), bits(single(site.field(k).c_str()))) << at << " " << kNames[k] << " " << OGR_F_GetFieldAsString(f, field);
      }
    }
    const int status = OGR_F_GetFieldIndex(f, "status");
    ASSERT_GE(status, 0) << at;
    EXPECT_EQ(std::string(OGR_F_IsFieldSetAndNotNull(f, status) ? OGR_F_GetFieldAsString(f, status) : ""), status_text(site)) << at;
    if (geojson && !stars(site.af) && !stars(site.al)) {
      OGRGeometryH p = OGR_F_GetGeometryRef(f);
      ASSERT_TRUE(p) << at;
      EXPECT_EQ(bits(static_cast<float>(OGR_G_GetX(p, 0))), bits(single(site.al.c_str()))) << at;
      EXPECT_EQ(bits(static_cast<float>(OGR_G_GetY(p, 0))), bits(single(site.af.c_str()))) << at;
    }
    OGR_F_Destroy(f);
  }
}

// --- the cases ----------------------------------------------------------------------

const Grid kGrids[] = {
    // Origins that are no whole multiple of their steps: an edge computed in binary
    // (0.0003 - 0.0005 / 2) is not the double of its decimal.
    {"origin 0.0003 by 0.0005, 47.2503 by 0.01", {"0.0003", "0.0008", "0.0013", "0.0018"}, {"47.2503", "47.2603", "47.2703"},
     "0.00005", "0.0005", "47.2753", "0.01", {}, "degrees_east", "degrees_north", 0},
    {"origin 8.1234 by 0.0025, -33.8761 by 0.025", {"8.1234", "8.1259", "8.1284"},
     {"-33.8761", "-33.8511", "-33.8261", "-33.8011"}, "8.12215", "0.0025", "-33.7886", "0.025", {}, "degrees_east",
     "degrees_north", 0},
    {"UTM in km, origin 512.3403 by 0.01, 523.4003 by 0.0005", {"512.3403", "512.3503", "512.3603"}, {"523.4003", "523.4008"},
     "512.3353", "0.01", "523.40105", "0.0005", {"--crs", "+proj=utm +zone=33 +datum=WGS84 +units=km"}, "km", "km", 1000},
    {"UTM in metres", {"512.3403", "512.3503", "512.3603"}, {"523.4003", "523.4008"}, "512.3353", "0.01", "523.40105",
     "0.0005", {"--crs", "EPSG:32633"}, "m", "m", 1},
};

// Exports the result file to the output; expects success.
bool exported(const fs::path& result, const fs::path& output, const std::vector<std::string>& crs) {
  std::vector<std::string> args = {"export", result.string(), output.string()};
  args.insert(args.end(), crs.begin(), crs.end());
  const Run r = gst_plot(args);
  EXPECT_EQ(r.status, 0) << "export to " << output << ": " << r.output;
  return r.status == 0;
}

// Steps of a few ulps of a float at their coordinates: a grid in the file's decimals,
// which the grid search on float coordinates does not find yet (it refuses the file as
// no regular grid); enabled when grids are found on the file's decimals.
const Grid kFineGrids[] = {
    {"origin 8.1234 by 0.0007, -33.8761 by 0.0003", {"8.1234", "8.1241", "8.1248"},
     {"-33.8761", "-33.8758", "-33.8755", "-33.8752"}, "8.12305", "0.0007", "-33.87505", "0.0003", {}, "degrees_east",
     "degrees_north", 0},
};

void check_rasters(const Grid& g) {
  SCOPED_TRACE(g.name);
  testing_support::TempDir dir;
  const GridSites gs = sites_of(g);
  dir.write("GRID.RES", result_text(gs.sites));
  const fs::path res = dir.path() / "GRID.RES";
  if (exported(res, dir.path() / "grid.tif", g.crs)) check_geotiff((dir.path() / "grid.tif").string(), g, gs);
  if (exported(res, dir.path() / "grid.nc", g.crs)) check_netcdf((dir.path() / "grid.nc").string(), g, gs);
}

TEST(GeodataReadBack, RastersKeepTheDecimalsOfGridsOffTheirSteps) {
  for (const Grid& g : kGrids) check_rasters(g);
}

TEST(GeodataReadBack, RastersOfStepsAFloatCannotTellApart) {
  for (const Grid& g : kFineGrids) check_rasters(g);
}

// The first grid's sites, and a line whose AF is asterisks: a row without a point.
std::vector<Site> point_sites() {
  std::vector<Site> sites = sites_of(kGrids[0]).sites;
  sites.push_back({"*", "11.0000", "2.0000", "1.5000", "2.5000"});
  return sites;
}

TEST(GeodataReadBack, PointsKeepEveryLine) {
  testing_support::TempDir dir;
  const std::vector<Site> sites = point_sites();
  dir.write("SITES.RES", result_text(sites));
  const fs::path res = dir.path() / "SITES.RES";
  if (exported(res, dir.path() / "sites.gpkg", {})) check_geopackage((dir.path() / "sites.gpkg").string(), "SITES", sites);
  if (exported(res, dir.path() / "sites.geojson", {})) check_table((dir.path() / "sites.geojson").string(), sites, true);
  if (exported(res, dir.path() / "sites.csv", {})) check_table((dir.path() / "sites.csv").string(), sites, false);
}

TEST(GeodataReadBack, NamesWithQuotesInEveryFormat) {
  const Grid& g = kGrids[0];
  const GridSites gs = sites_of(g);
  const std::vector<Site> sites = point_sites();
  for (const char* stem : {"it's", "the \"grid\"", "a'b\"c", "'\"; DROP TABLE x; --"}) {
    SCOPED_TRACE(stem);
    testing_support::TempDir dir;
    const std::string res_name = std::string(stem) + ".RES";
    dir.write(res_name, result_text(gs.sites));
    dir.write("P" + res_name, result_text(sites));
    const fs::path res = dir.path() / res_name, points = dir.path() / ("P" + res_name);
    const fs::path tif = dir.path() / (std::string(stem) + ".tif"), nc = dir.path() / (std::string(stem) + ".nc");
    if (exported(res, tif, {})) check_geotiff(tif.string(), g, gs);
    if (exported(res, nc, {})) check_netcdf(nc.string(), g, gs);
    // The GeoPackage's layer takes the result file's name, quotes and all.
    const fs::path gpkg = dir.path() / (std::string(stem) + ".gpkg");
    if (exported(points, gpkg, {})) check_geopackage(gpkg.string(), "P" + std::string(stem), sites);
    const fs::path geojson = dir.path() / (std::string(stem) + ".geojson"), csv = dir.path() / (std::string(stem) + ".csv");
    if (exported(points, geojson, {})) check_table(geojson.string(), sites, true);
    if (exported(points, csv, {})) check_table(csv.string(), sites, false);
  }
}

}  // namespace
