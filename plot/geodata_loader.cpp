// The geodata functions of plot/geodata.h, through the module loaded on first use.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/failure.h"
#include "plot/geodata.h"

#ifndef GST_GEODATA_DIR
#error "GST_GEODATA_DIR is set by the build: where the module is installed, relative to gst-plot"
#endif
#ifndef GST_GEODATA_BUILT
#error "GST_GEODATA_BUILT is set by the build: 1 when it makes the module, else 0"
#endif

namespace plot {
namespace {

namespace fs = std::filesystem;

// Where the module may be: beside gst-plot (the build tree), or where it is installed.
std::vector<fs::path> module_places() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = self.parent_path();
  return {dir / kGeodataModule, (dir / GST_GEODATA_DIR / kGeodataModule).lexically_normal()};
}

// The module's functions, or why there are none: no module, or the first one found that
// does not load (its cause) or is of another interface version.
struct Loaded {
  const GeodataFunctions* functions = nullptr;
  std::string trouble;
};

Loaded load_module() {
  Loaded loaded;
  for (const fs::path& place : module_places()) {
    std::error_code ec;
    if (!fs::exists(place, ec)) continue;
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* cause = ::dlerror();
      if (loaded.trouble.empty()) loaded.trouble = std::string("it does not load (") + (cause ? cause : place.c_str()) + ")";
      continue;
    }
    auto entry = reinterpret_cast<const GeodataFunctions* (*)()>(::dlsym(handle, kGeodataEntry));
    const GeodataFunctions* f = entry ? entry() : nullptr;
    if (f && f->version == kGeodataVersion) return {f, ""};
    if (loaded.trouble.empty()) loaded.trouble = place.string() + " is not of this gst-plot's version";
  }
  return loaded;
}

// The module's functions; `what` names the feature that needs them in the failure, which
// says what to install.
const GeodataFunctions& module(const std::string& file, const std::string& what) {
  static const Loaded loaded = load_module();
  if (loaded.functions) return *loaded.functions;
  const std::string needs = what + " needs gst-plot's geodata module (" + kGeodataModule + ")";
  if (!GST_GEODATA_BUILT)
    tools::fail(file, 0, needs + ", which this gst-plot was built without (it is built where GDAL is found; Debian: libgdal-dev)");
  if (!loaded.trouble.empty())
    tools::fail(file, 0, needs + ", but " + loaded.trouble + ": install the package gstcalc-geodata of gst-plot's version, " GST_VERSION);
  tools::fail(file, 0, needs + ", which is not installed: install the package gstcalc-geodata");
}

}  // namespace

int epsg_code(const std::string& text) {
  if (text.size() < 6 || !std::equal(text.begin(), text.begin() + 5, "epsg:", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      }))
    return 0;
  int code = 0;
  const auto [end, ec] = std::from_chars(text.data() + 5, text.data() + text.size(), code);
  return ec == std::errc() && end == text.data() + text.size() && code > 0 ? code : 0;
}

Crs resolve_crs(const std::string& text) {
  if (epsg_code(text) == 4326) return Crs{text, "", true, "degrees", 0, {-180, -90, 180, 90}, 4326};
  return module("", "--crs " + text).resolve_crs(text);
}

namespace {

// The CRS with its well-known text, which the module needs for any output.
Crs complete(const Crs& crs, const std::string& file, const std::string& what) {
  return crs.wkt.empty() ? module(file, what).resolve_crs(crs.given) : crs;
}

}  // namespace

void export_raster(const std::string& result_file, const GeoSites& sites, const Crs& crs, const std::string& output,
                   RasterFormat format, const ExportNotes& notes) {
  const GeodataFunctions& m = module(output, format == RasterFormat::geotiff ? "a GeoTIFF" : "a NetCDF file");
  m.export_raster(result_file, sites, complete(crs, output, "a raster"), output, format, notes);
}

void export_points(const GeoSites& sites, const Crs& crs, const std::string& output, const std::string& layer,
                   const ExportNotes& notes) {
  const GeodataFunctions& m = module(output, "a GeoPackage");
  m.export_points(sites, complete(crs, output, "a GeoPackage"), output, layer, notes);
}

std::vector<Polyline> read_overlay(const std::string& path, const Crs& map_crs) {
  const GeodataFunctions& m = module(path, "--overlay");
  return m.read_overlay(path, complete(map_crs, path, "--overlay"));
}

void transform_points(const std::string& from, const std::string& to, std::vector<double>& x, std::vector<double>& y) {
  module("", "--projection").transform_points(from, to, x, y);
}

}  // namespace plot
