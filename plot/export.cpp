#include "plot/export.h"

#include <cctype>
#include <cmath>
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
#include "plot/line_kinds.h"
#include "plot/path_parts.h"
#include "plot/qgis_style.h"
#include "plot/repeated_sites.h"
#include "plot/site_status.h"
#include "results/result_file.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"
#include "tools/json_string.h"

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

// What the status tells where the kinds are known.
std::string known_status_note(const tables::Description& program, const LineKinds& k) {
  return searches_curves(program)
             ? "the tables of " + base_name(k.source) + " tell lower bounds (status 3, lower_bound) from levels (0, value)"
             : "the lines the run of " + base_name(k.source) + " does not write have status 4 (not_written)";
}

// What the file says about itself: what it holds, the command that made it, and from
// what; with the kinds, the lines' parameters (in the attributes those all lines share).
ExportNotes export_notes(const ExportRequest& request, const tables::Description& program, const std::optional<LineKinds>& kinds) {
  const std::string file = base_name(request.result_file);
  ExportNotes notes{std::string(program.computes) + " of " + file,
                    request.command_line + " (gstcalc " GST_VERSION ")",
                    std::string(program.name) + " result file " + file, request.units.value_or(""),
                    export_time(request.output), "", {}, ""};
  if (!kinds) return notes;
  notes.status_note = known_status_note(program, *kinds);
  if (kinds->lines.empty()) return notes;
  notes.title += " (" + parameters_text(*kinds) + ")";
  for (std::size_t i = 0; i < program.parameter_names.size(); ++i) {
    const float v = kinds->lines.front().parameters[i];
    bool same = true;
    for (const LineKinds::Line& l : kinds->lines) same = same && l.parameters[i] == v;
    if (!same) continue;
    std::string name = program.parameter_names[i];
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    notes.parameters.emplace_back(name, static_cast<double>(v));
  }
  return notes;
}

// The kinds of the result file's lines, where the request or a record gives them; a
// control file of another program is refused first.
std::optional<LineKinds> export_kinds(const ExportRequest& request) {
  if (request.control) {
    const ControlFile c = read_control_file(*request.control, request.program);
    const std::string file = base_name(request.result_file);
    const tables::Description& program = results::read_result_file(request.result_file, [](const results::ResultLine&, long) {});
    if (c.question.program != &program)
      tools::fail(*request.control, std::string("a control file of ") + c.question.program->name + ", but " + file +
                                        " is a result file of " + program.name);
  }
  return line_kinds_of(io::platform(), request.result_file, {request.control, request.tables, request.program});
}

// The status of a site's values with the kinds: a value that is a lower bound says so.
void apply_kinds(GeoSites& sites, const LineKinds& k) {
  for (std::size_t c = 0; c < sites.names.size(); ++c)
    for (std::size_t i = 0; i < sites.size(); ++i)
      if (sites.status[c][i] == FieldStatus::value && k.kind(static_cast<std::size_t>(sites.line[i]), c + 2) == tables::ValueKind::lower_bound)
        sites.status[c][i] = FieldStatus::lower_bound;
}

// The decimal text a result file gives a header's value (F8.4), as the double nearest it.
double header_text(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  return std::strtod(buf, nullptr);
}

// The sites of the blocks that write no line, after those of the lines: line 0, no
// value, status not_written.
void add_unwritten(GeoSites& sites, const LineKinds& k) {
  for (const auto& [AF, AL] : k.unwritten) {
    sites.af.push_back(AF);
    sites.al.push_back(AL);
    sites.af_text.push_back(header_text(AF));
    sites.al_text.push_back(header_text(AL));
    sites.line.push_back(0);
    ++sites.placed;
    for (std::size_t c = 0; c < sites.names.size(); ++c) {
      sites.values[c].push_back(std::nanf(""));
      sites.status[c].push_back(FieldStatus::not_written);
    }
  }
}

// --line-parameters without the lines' parameters known.
[[noreturn]] void fail_line_parameters(const ExportRequest& request) {
  tools::fail(request.result_file, "--line-parameters needs --control, or the record of the lines' origins beside the file (" +
                                       base_name(line_origins_path(request.result_file)) + ")");
}

// Each line's parameters as the sites' columns (a block that writes no line: the run's).
void add_line_parameters(GeoSites& sites, const ExportRequest& request, const std::optional<LineKinds>& k) {
  if (!k) fail_line_parameters(request);
  const tables::Description& program = *sites.program;
  sites.parameter_names.assign(program.parameter_names.begin(), program.parameter_names.end());
  sites.parameters.assign(sites.parameter_names.size(), {});
  for (std::size_t c = 0; c < sites.parameter_names.size(); ++c)
    for (std::size_t i = 0; i < sites.size(); ++i) {
      const auto line = static_cast<std::size_t>(sites.line[i]);
      sites.parameters[c].push_back(line == 0 ? k->run_parameters[c] : k->lines[line - 1].parameters[c]);
    }
}

// The fields of a block that writes no line, as CSV or GeoJSON gives them: the header's
// text and the status of every value after it.
struct Unwritten {
  std::string af, al, status;
};
std::vector<Unwritten> unwritten_rows(const tables::Description& program, const std::optional<LineKinds>& k) {
  std::vector<Unwritten> rows;
  if (!k) return rows;
  std::string status;
  for (std::size_t c = 2; c < program.columns.size(); ++c) append_status(status, program.columns[c].name, FieldStatus::not_written);
  for (const auto& [AF, AL] : k->unwritten) {
    char af[32], al[32];
    const auto a = std::to_chars(af, af + sizeof af, AF), b = std::to_chars(al, al + sizeof al, AL);
    rows.push_back({std::string(af, a.ptr), std::string(al, b.ptr), status});
  }
  return rows;
}

// The CSV line of a block that writes no line (built by append: GCC 12 at -O3 flags sums
// of strings with a false -Wrestrict).
std::string unwritten_csv(const tables::Description& program, const Unwritten& u, const ExportRequest& request, const LineKinds& k) {
  std::string text = ",";
  text.append(request.swap ? u.af : u.al).append(",").append(request.swap ? u.al : u.af);
  text.append(program.columns.size() - 2, ',').append(",").append(u.status);
  for (std::size_t i = 0; i < (request.line_parameters ? program.parameter_names.size() : 0); ++i)
    text.append(",").append(parameter_value(k.run_parameters[i]));
  return text.append("\n");
}

// The GeoJSON feature of a block that writes no line.
std::string unwritten_feature(const tables::Description& program, const Unwritten& u, bool swap) {
  std::string text = ",\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
  text.append(swap ? u.af : u.al).append(",").append(swap ? u.al : u.af);
  text.append("]},\"properties\":{\"line\":null,\"AF\":").append(u.af).append(",\"AL\":").append(u.al);
  for (std::size_t c = 2; c < program.columns.size(); ++c) text.append(",\"").append(program.columns[c].name).append("\":null");
  return text.append(",\"status\":\"").append(u.status).append("\"}}");
}

// The status text of a line read, with the kinds where known.
std::string status_of(const results::ResultLine& line, long number, const std::optional<LineKinds>& k) {
  std::string text;
  for (std::size_t i = 0; i < static_cast<std::size_t>(line.count); ++i) {
    FieldStatus s = field_status(line, i);
    if (k && s == FieldStatus::value && k->kind(static_cast<std::size_t>(number), i) == tables::ValueKind::lower_bound)
      s = FieldStatus::lower_bound;
    append_status(text, line.name(i), s);
  }
  return text;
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
  const std::optional<LineKinds> kinds = export_kinds(request);
  GeoSites sites = read_geo_sites(request.result_file, request.swap);
  if (kinds) apply_kinds(sites, *kinds), add_unwritten(sites, *kinds);
  if (request.line_parameters) add_line_parameters(sites, request, kinds);
  const std::string warning = coordinate_fit_warning(request.result_file, sites, crs);
  if (!warning.empty()) io::platform().write_stderr(warning);
  ExportNotes notes = export_notes(request, *sites.program, kinds);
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

// The line's parameters as value texts, where asked for.
std::vector<std::string> line_parameters(const std::optional<LineKinds>& k, bool asked, long number) {
  std::vector<std::string> v;
  if (!asked) return v;
  for (float p : k->lines[static_cast<std::size_t>(number) - 1].parameters) v.push_back(parameter_value(p));
  return v;
}

// A CSV line: the line number, x and y (AL and AF, or AF and AL with --swap: names a
// GIS takes for coordinates), the value columns, the status and the parameters asked
// for; a header line first.
void csv_line(tools::AtomicFile& out, const results::ResultLine& line, bool first, bool swap, long number, const std::string& status,
              const std::vector<std::string>& parameters) {
  std::string text;
  const auto n = static_cast<std::size_t>(line.count);
  if (first) {
    text += "line,x,y";
    for (std::size_t i = 2; i < n; ++i) (text += ',') += line.name(i);
    text += ",status";
    if (!parameters.empty())
      for (const char* name : line.program->parameter_names) (text += ',') += name;
    text += '\n';
  }
  text += std::to_string(number);
  (text += ',') += value_text(line, swap ? 0 : 1);
  (text += ',') += value_text(line, swap ? 1 : 0);
  for (std::size_t i = 2; i < n; ++i) (text += ',') += value_text(line, i);
  (text += ',') += status;
  for (const std::string& p : parameters) (text += ',') += p;
  text += '\n';
  out.append(text);
}

void geojson_feature(tools::AtomicFile& out, const results::ResultLine& line, bool first, bool swap, long number, const std::string& crs,
                     const std::string& status, const std::vector<std::string>& parameters) {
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
  text += ",\"status\":" + (status.empty() ? std::string("null") : "\"" + status + "\"");
  for (std::size_t i = 0; i < parameters.size(); ++i)
    text += ",\"" + std::string(line.program->parameter_names[i]) + "\":" + parameters[i];
  text += "}}";
  out.append(text);
}

}  // namespace

void export_result(const ExportRequest& request) {
  const Table table = table_kind(request.output);
  if (request.line_parameters && (table == Table::geotiff || table == Table::netcdf))
    tools::fail(request.output, 0, "--line-parameters: a raster has no place for each line's parameters; export to .csv, .geojson or .gpkg");
  if (table != Table::csv && table != Table::geojson) return export_geodata(request, table);
  if (table == Table::csv && request.crs)
    tools::fail(request.output, 0,
                "--crs: a CSV file has no place for a coordinate reference system; export to .gpkg or .geojson to keep it");
  std::string crs = table == Table::geojson ? geojson_crs(request.crs, request.output) : "";
  const std::optional<LineKinds> kinds = export_kinds(request);
  // GeoJSON keeps the run's parameters in a member of its own beside the features.
  if (table == Table::geojson && kinds && !kinds->lines.empty())
    crs += "\"parameters\":" + tools::json_string(parameters_text(*kinds)) + ",";
  if (request.line_parameters && !kinds) fail_line_parameters(request);
  tools::AtomicFile out(request.output, /*durable=*/false);
  bool first = true;
  std::vector<float> af, al;  // of the placed sites
  const tables::Description& program = results::read_result_file(request.result_file, [&](const results::ResultLine& line, long number) {
    if (!line.stars[0] && !line.stars[1]) af.push_back(line.value[0]), al.push_back(line.value[1]);
    const std::string status = status_of(line, number, kinds);
    const std::vector<std::string> parameters = line_parameters(kinds, request.line_parameters, number);
    if (table == Table::csv) {
      csv_line(out, line, first, request.swap, number, status, parameters);
    } else {
      geojson_feature(out, line, first, request.swap, number, crs, status, parameters);
    }
    first = false;
  });
  // The blocks that write no line, after the lines: no line number, no value.
  for (const Unwritten& u : unwritten_rows(program, kinds))
    out.append(table == Table::csv ? unwritten_csv(program, u, request, *kinds) : unwritten_feature(program, u, request.swap));
  if (table == Table::geojson) out.append("\n]}\n");
  out.commit();
  warn_repeated(request.result_file, af, al, "each is written");
}

}  // namespace plot
