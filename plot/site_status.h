#pragma once
// Why a site's fields hold no value, in one text for its status field (CSV, GeoJSON,
// GeoPackage): "COLUMN=no_crossing_searched" for DREVOK's marker, "COLUMN=value_too_large"
// for asterisks, separated by blanks; empty when every field holds a value.
#include <string>

#include "plot/geo_sites.h"
#include "results/result_line.h"

namespace plot {

std::string site_status(const GeoSites& sites, std::size_t i);
// The same of a result line as read.
std::string line_status(const results::ResultLine& line);
// Why field i of the line holds what it does.
FieldStatus field_status(const results::ResultLine& line, std::size_t i);

// Adds one field's part to a status text (nothing for a value).
void append_status(std::string& text, const std::string& column, FieldStatus s);

}  // namespace plot
