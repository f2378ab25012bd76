#pragma once
// The record of line origins beside a result file (tools/line_origins.h), as gstcalc reads
// it: found beside the file, checked against the file's lines, and what it tells of each
// value (a lower bound, the marker) applied to the file's columns.
#include <cstdint>
#include <string>
#include <vector>

#include "python/column_set.h"
#include "results/result_columns.h"
#include "tables/description.h"
#include "tools/line_origins.h"

namespace gstpy {

struct ResultOrigins {
  std::string path;      // the record's; "" when the result file has none beside it
  std::string mismatch;  // why it does not describe the result file; "" when it does
  std::vector<tools::LineOrigin> lines;
};

// The record beside result file `result` of `program` (its name with ".lines" for the
// extension), with one row per line of the file, each row's header the line's as the
// program writes it; read through the platform seam.
ResultOrigins origins_beside(const std::string& result, const tables::Description& program);

// What the record tells of each value, into the columns read from its result file: a
// lower bound, or a value where the file shows 1.0 (the marker's value) but the curve was
// searched. A field of asterisks stays one. "" when done, else why the record and the
// file disagree (a row that says marker where the file has no marker), columns untouched.
std::string apply_origins(const ResultOrigins& origins, results::ResultColumns& c);

// Column k's status with the record's lower bounds: 3 where its row says lower_bound, but
// a field of asterisks (2) stays one.
void mark_lower_bounds(const ResultOrigins& origins, std::size_t k, std::vector<std::uint8_t>& status);

}  // namespace gstpy
