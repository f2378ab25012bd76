#pragma once
// A result file for other tools: CSV with a header line, or GeoJSON points with the
// values as properties. Markers and fields of asterisks become empty values.
#include <string>

namespace plot {

struct ExportRequest {
  std::string result_file;
  std::string output;  // .csv or .geojson (.json)
  bool swap = false;   // GeoJSON points at (AF, AL) instead of (AL, AF)
};

void export_result(const ExportRequest& request);

}  // namespace plot
