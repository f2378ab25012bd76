/*
 * Builds status texts by passing each field through append_status, which adds nothing for a value
 * and puts a blank between parts.
 */
#include "plot/site_status.h"

#include <cmath>

namespace plot {

void append_status(std::string& text, const std::string& column, FieldStatus s) {
  if (s == FieldStatus::value) return;
  if (!text.empty()) text += ' ';
  text += column + '=' + status_name(s);
}

std::string site_status(const GeoSites& sites, std::size_t i) {
  std::string text;
  auto add = [&](const std::string& column, FieldStatus s) { append_status(text, column, s); };
  // AF and AL have no entry in the status columns; NaN is what marks them as too large.
  add("AF", std::isnan(sites.af[i]) ? FieldStatus::value_too_large : FieldStatus::value);
  add("AL", std::isnan(sites.al[i]) ? FieldStatus::value_too_large : FieldStatus::value);
  for (std::size_t c = 0; c < sites.names.size(); ++c) add(sites.names[c], sites.status[c][i]);
  return text;
}

FieldStatus field_status(const results::ResultLine& line, std::size_t i) {
  // Asterisks are tested before the marker, so they win if a field is flagged as both.
  if (line.stars[i]) return FieldStatus::value_too_large;
  return line.marker(i) ? FieldStatus::no_crossing_searched : FieldStatus::value;
}

std::string line_status(const results::ResultLine& line) {
  std::string text;
  for (std::size_t i = 0; i < static_cast<std::size_t>(line.count); ++i) append_status(text, line.name(i), field_status(line, i));
  return text;
}

}  // namespace plot
