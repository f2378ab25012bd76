/*
 * Ties a result file to the record beside it and carries the record's kinds into the file's
 * columns and statuses. origins_beside fills lines only once every check has passed, so with an
 * absent or mismatched record the other two functions change nothing. Both index by the record's
 * rows without a length check, so the columns and status must come from the same result file.
 */
#include "python/result_origins.h"

#include <filesystem>
#include <optional>

#include "io/platform.h"
#include "tools/file_bytes.h"
#include "tools/lines.h"

namespace gstpy {

ResultOrigins origins_beside(const std::string& result, const tables::Description& program) {
  ResultOrigins o;
  const std::string path = std::filesystem::path(result).replace_extension(tools::kLineOriginsExtension).string();
  // A result file that already bears the record's extension would be its own record, so it counts
  // as having none.
  if (path == result || !io::platform().exists(path)) return o;
  o.path = path;
  const std::optional<std::string> record = tools::read_file(path), bytes = tools::read_file(result);
  if (!record || !bytes) {
    o.mismatch = "it cannot be read";
    return o;
  }
  tools::LineOriginsRead r = tools::read_line_origins(*record);
  if (!r.fault.empty()) {
    o.mismatch = "row " + std::to_string(r.fault_row) + ": " + r.fault;
    return o;
  }
  // Descriptions are compared by address: a copy of the same program's description would not
  // match.
  if (r.program != &program) {
    o.mismatch = std::string("it is a record of ") + r.program->name + ", the file one of " + program.name;
    return o;
  }
  tools::Lines lines(*bytes);
  std::string_view line;
  for (const tools::LineOrigin& row : r.lines) {
    if (!lines.next(line)) {
      o.mismatch = "it has " + std::to_string(r.lines.size()) + " rows, the file " + std::to_string(lines.number()) + " lines";
      return o;
    }
    if (!tools::line_has_header(program, line, row.AF, row.AL)) {
      o.mismatch = "line " + std::to_string(row.line) + " has another header than its row";
      return o;
    }
  }
  if (lines.next(line)) {
    o.mismatch = "the file has lines beyond its " + std::to_string(r.lines.size()) + " rows";
    return o;
  }
  o.lines = std::move(r.lines);
  return o;
}

std::string apply_origins(const ResultOrigins& origins, results::ResultColumns& c) {
  const std::size_t first = 2;  // the computed columns, after AF and AL
  // This pass only checks, so a disagreement in the last row still leaves the columns untouched.
  for (std::size_t i = 0; i < origins.lines.size(); ++i)
    for (std::size_t k = first; k < static_cast<std::size_t>(c.count); ++k)
      if (origins.lines[i].kinds[k - first] == tables::ValueKind::marker && !(c.program->columns[k].marked && c.marker[k][i]))
        return "line " + std::to_string(i + 1) + ": its row says " + c.program->columns[k].name +
               " was not searched, the file has no marker there";
  for (std::size_t i = 0; i < origins.lines.size(); ++i)
    for (std::size_t k = first; k < static_cast<std::size_t>(c.count); ++k) {
      // For a 1.0 first read as the marker whose row has another kind, marker and missing both go
      // from 1 to 0.
      if (!c.program->columns[k].marked || c.stars[k][i]) continue;
      const bool marker = origins.lines[i].kinds[k - first] == tables::ValueKind::marker;
      c.marker[k][i] = marker;
      c.missing[k][i] = marker;
    }
  return "";
}

void mark_lower_bounds(const ResultOrigins& origins, std::size_t k, std::vector<std::uint8_t>& status) {
  // AF and AL have no kind, and k - 2 would wrap for them.
  if (k < 2) return;
  for (std::size_t i = 0; i < origins.lines.size(); ++i)
    if (origins.lines[i].kinds[k - 2] == tables::ValueKind::lower_bound && status[i] != kStarsStatus)
      status[i] = static_cast<std::uint8_t>(tables::ValueKind::lower_bound);
}

}  // namespace gstpy
