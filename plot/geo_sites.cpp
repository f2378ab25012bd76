/*
 * Reads a result file line by line into parallel arrays, where entry i of the positions, line
 * numbers, values and statuses belongs to the i-th line read. The first line settles the program,
 * the field layout and the value columns, and later lines are checked against its program. A field
 * without a value still gets its entry, as NaN, so the arrays stay equally long.
 */
#include "plot/geo_sites.h"

#include <cmath>
#include <cstdlib>

#include "results/line_shape.h"
#include "results/result_file.h"
#include "plot/site_status.h"
#include "tools/input_file.h"

namespace plot {
namespace {

// The field's value, or NaN when it has none.
float value_or_nan(const results::ResultLine& line, std::size_t i) {
  return line.missing(i) ? std::nanf("") : line.value[i];
}

// The double nearest the decimal text of field i (read as strtod reads it), NaN for
// asterisks.
double text_value(std::string_view text, const results::FieldSpan& f, const results::ResultLine& line, std::size_t i) {
  if (line.stars[i]) return std::nan("");
  // Copied out because a view has no terminator: strtod on the line itself could read on into the
  // next field. Asterisks are turned away before, as strtod would make 0 of them.
  const std::string field(text.substr(f.begin, f.width));
  return std::strtod(field.c_str(), nullptr);
}

}  // namespace

GeoSites read_geo_sites(const std::string& path, bool swap) {
  GeoSites s;
  s.swap = swap;
  tools::InputFile in(path);
  std::string_view text;
  results::ResultLine line{};
  const results::LineShape* shape = nullptr;
  while (in.next_line(text)) {
    const long number = in.line_number();
    results::read_result_line(path, text, number, line);
    // Fields 0 and 1 are AF and AL, so a line of five fields gives three value columns, from
    // fields 2 to 4.
    if (number == 1) {
      s.program = line.program;
      shape = &results::result_shape(*line.program);
      s.decimals = static_cast<int>(shape->fields[0].decimals);
      for (std::size_t i = 2; i < static_cast<std::size_t>(line.count); ++i) s.names.emplace_back(line.name(i));
      s.values.resize(s.names.size());
      s.status.resize(s.names.size());
    } else {
      results::check_result_program(path, number, *s.program, *line.program);
    }
    const float af = value_or_nan(line, 0), al = value_or_nan(line, 1);
    s.af.push_back(af);
    s.al.push_back(al);
    s.af_text.push_back(text_value(text, shape->fields[0], line, 0));
    s.al_text.push_back(text_value(text, shape->fields[1], line, 1));
    // Adds 1 or 0; both coordinates must be appended by now, since has_position looks them up by
    // index.
    s.placed += s.has_position(s.af.size() - 1);
    s.line.push_back(static_cast<std::int32_t>(number));
    for (std::size_t c = 0; c < s.values.size(); ++c) {
      s.values[c].push_back(value_or_nan(line, c + 2));
      s.status[c].push_back(field_status(line, c + 2));
    }
  }
  if (in.line_number() == 0) results::fail_empty_result_file(path);
  return s;
}

}  // namespace plot
