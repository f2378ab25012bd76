#include "plot/export.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "io/platform.h"
#include "plot/coordinate_fit.h"
#include "plot/curve_block.h"
#include "plot/geo_sites.h"
#include "plot/geodata.h"
#include "plot/path_parts.h"
#include "plot/qgis_style.h"
#include "plot/repeated_sites.h"
#include "plot/site_status.h"
#include "results/result_file.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"

namespace plot {
namespace {

enum class Table { csv, geojson, gpkg, geotiff, netcdf };

Table table_kind(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext == "csv") return Table::csv;
  if (ext == "geojson" || ext == "json") return Table::geojson;
  if (ext == "gpkg") return Table::gpkg;
  if (ext == "tif" || ext == "tiff") return Table::geotiff;
  if (ext == "nc") return Table::netcdf;
  tools::fail(path, 0, "cannot export to a file of this kind; name the output .csv, .geojson, .gpkg, .tif or .nc");
}

// GeoJSON's "crs" member for a CRS other than the default, named by its EPSG code (the
// only way GeoJSON readers know); "" for the default. EPSG:N in any case needs no GDAL;
// another name is resolved by it and must name an EPSG code of its own.
std::string geojson_crs(const std::optional<std::string>& crs, const std::string& output) {
  if (!crs) return "";
  int code = epsg_code(*crs);
  if (code == 0) code = resolve_crs(*crs).epsg;
  if (code == 0)
    tools::fail(output, 0, "GeoJSON names a coordinate reference system only by its EPSG code (--crs EPSG:N); use .gpkg");
  if (code == 4326) return "";
  return "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"urn:ogc:def:crs:EPSG::" + std::to_string(code) + "\"}},";
}

// A warning when sites are given more than once, saying what the output made of them.
void warn_repeated(const std::string& file, const std::vector<float>& af, const std::vector<float>& al, const char* kept) {
  if (const std::size_t n = repeated_sites(af, al); n > 0) warn(file, repeated_text(n) + "; " + kept);
}

// When the file is made, as ISO 8601 in UTC: SOURCE_DATE_EPOCH where it is set (so that
// a build that exports is reproducible), else now. A value that is no count of seconds fails.
std::string export_time(const std::string& output) {
  std::time_t t = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    long long seconds = 0;
    const char* end = epoch + std::strlen(epoch);
    const auto r = std::from_chars(epoch, end, seconds);
    if (r.ec != std::errc() || r.ptr != end || seconds < 0)
      tools::fail(output, 0, std::string("SOURCE_DATE_EPOCH is ") + epoch + ", not a count of seconds since 1970");
    t = static_cast<std::time_t>(seconds);
  }
  std::tm utc{};
  char buf[32];
  if (!gmtime_r(&t, &utc) || std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
    tools::fail(output, 0, "SOURCE_DATE_EPOCH lies beyond the dates a file can name");
  return buf;
}

// What the file says about itself: what it holds, the command that made it, and from what.
ExportNotes export_notes(const ExportRequest& request, const GeoSites& sites) {
  const std::string file = base_name(request.result_file);
  ExportNotes notes{std::string(sites.program->computes) + " of " + file,
                    request.command_line + " (gstcalc " GST_VERSION ")",
                    std::string(sites.program->name) + " result file " + file, request.units.value_or(""),
                    export_time(request.output), "", {}};
  if (!request.control) return notes;
  const ControlFile c = read_control_file(*request.control, request.program);
  if (c.question.program != sites.program)
    tools::fail(*request.control, std::string("a control file of ") + c.question.program->name + ", but " + file +
                                      " is a result file of " + sites.program->name);
  std::string said;
  for (std::size_t i = 0; i < c.question.parameters.size(); ++i) {
    std::string name = c.question.program->parameter_names[i];
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(c.question.parameters[i]));
    said += (said.empty() ? "" : ", ") + name + ' ' + value;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    notes.parameters.emplace_back(name, static_cast<double>(c.question.parameters[i]));
  }
  notes.title += " (" + said + ")";
  return notes;
}

// The raster's style beside it (OUTPUT less its extension, .qml), which QGIS reads by
// itself on opening the raster.
void write_raster_style(const ExportRequest& request, const GeoSites& sites) {
  const std::string& out = request.output;
  const std::size_t slash = out.rfind('/'), dot = out.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  tools::AtomicFile qml((has_extension ? out.substr(0, dot) : out) + ".qml", /*durable=*/false);
  qml.append(raster_qml(sites, request.result_file));
  qml.commit();
}

// Writes a GeoPackage or a raster through the geodata library, the layer named after
// the result file's stem; warns when the sites cannot be in the CRS.
void export_geodata(const ExportRequest& request, Table table) {
  const Crs crs = resolve_crs(request.crs.value_or(kDefaultCrs));
  const GeoSites sites = read_geo_sites(request.result_file, request.swap);
  const std::string warning = coordinate_fit_warning(request.result_file, sites, crs);
  if (!warning.empty()) io::platform().write_stderr(warning);
  ExportNotes notes = export_notes(request, sites);
  if (table == Table::gpkg) {
    notes.style = points_qml(sites, request.result_file);
    export_points(sites, crs, request.output, stem(request.result_file), notes);
  } else {
    export_raster(request.result_file, sites, crs, request.output,
                  table == Table::geotiff ? RasterFormat::geotiff : RasterFormat::netcdf, notes);
    write_raster_style(request, sites);
  }
  if (table == Table::gpkg) warn_repeated(request.result_file, sites.af, sites.al, "each is written");
  else if (!request.units)
    warn(request.output, "the values have no units attribute; name their units with --units (--units m, for one)");
}

// The value's shortest text that reads back as the same single-precision value, or
// nothing when the field has no value: asterisks, or the program's marker in a column
// that can hold it (DREVOK's 1.0 in B, BL, BR).
std::string value_text(const results::ResultLine& line, std::size_t i) {
  if (line.missing(i)) return {};
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, line.value[i]);
  return std::string(buf, r.ptr);
}

// A CSV line: the line number, x and y (AL and AF, or AF and AL with --swap: names a
// GIS takes for coordinates), the value columns, and the status; a header line first.
void csv_line(tools::AtomicFile& out, const results::ResultLine& line, bool first, bool swap, long number) {
  std::string text;
  const auto n = static_cast<std::size_t>(line.count);
  if (first) {
    text += "line,x,y";
    for (std::size_t i = 2; i < n; ++i) (text += ',') += line.name(i);
    text += ",status\n";
  }
  text += std::to_string(number);
  (text += ',') += value_text(line, swap ? 0 : 1);
  (text += ',') += value_text(line, swap ? 1 : 0);
  for (std::size_t i = 2; i < n; ++i) (text += ',') += value_text(line, i);
  (text += ',') += line_status(line);
  text += '\n';
  out.append(text);
}

void geojson_feature(tools::AtomicFile& out, const results::ResultLine& line, bool first, bool swap, long number, const std::string& crs) {
  std::string text = first ? "{\"type\":\"FeatureCollection\"," + crs + "\"features\":[\n" : ",\n";
  std::string af = value_text(line, 0), al = value_text(line, 1);
  text += "{\"type\":\"Feature\",\"geometry\":";
  if (af.empty() || al.empty()) {
    text += "null";
  } else {
    text += "{\"type\":\"Point\",\"coordinates\":[" + (swap ? af + "," + al : al + "," + af) + "]}";
  }
  text += ",\"properties\":{\"line\":" + std::to_string(number);
  for (std::size_t i = 0; i < static_cast<std::size_t>(line.count); ++i) {
    std::string v = value_text(line, i);
    text += ",\"" + std::string(line.name(i)) + "\":" + (v.empty() ? "null" : v);
  }
  const std::string status = line_status(line);
  text += ",\"status\":" + (status.empty() ? std::string("null") : "\"" + status + "\"");
  text += "}}";
  out.append(text);
}

}  // namespace

void export_result(const ExportRequest& request) {
  const Table table = table_kind(request.output);
  if (table != Table::csv && table != Table::geojson) return export_geodata(request, table);
  if (table == Table::csv && request.crs)
    tools::fail(request.output, 0,
                "--crs: a CSV file has no place for a coordinate reference system; export to .gpkg or .geojson to keep it");
  const std::string crs = table == Table::geojson ? geojson_crs(request.crs, request.output) : "";
  tools::AtomicFile out(request.output, /*durable=*/false);
  bool first = true;
  std::vector<float> af, al;  // of the placed sites
  results::read_result_file(request.result_file, [&](const results::ResultLine& line, long number) {
    if (!line.stars[0] && !line.stars[1]) af.push_back(line.value[0]), al.push_back(line.value[1]);
    if (table == Table::csv) {
      csv_line(out, line, first, request.swap, number);
    } else {
      geojson_feature(out, line, first, request.swap, number, crs);
    }
    first = false;
  });
  if (table == Table::geojson) out.append("\n]}\n");
  out.commit();
  warn_repeated(request.result_file, af, al, "each is written");
}

}  // namespace plot
