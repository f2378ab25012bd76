#pragma once
// A result file for other tools: CSV with a header line, or GeoJSON points with the
// values as properties (both written here, byte for byte the same with or without the
// geodata library); a GeoPackage point layer and, for sites on a regular grid, a
// GeoTIFF or NetCDF raster, through the geodata library. Markers and fields of
// asterisks become empty values, NULL or no-data, with a status field, band or flag
// variable that tells them apart. Where the tables are known (the run's control file, or
// the record of the lines' origins beside the result file), a lower bound has a status of
// its own and the parameters are in the files' notes.
#include <optional>
#include <string>

#include "tables/description.h"

namespace plot {

struct ExportRequest {
  std::string result_file;
  std::string output;  // .csv, .geojson (.json), .gpkg, .tif (.tiff) or .nc
  bool swap = false;   // points at (AF, AL) instead of (AL, AF)
  std::optional<std::string> crs;  // the coordinates' reference system; default EPSG:4326
  std::optional<std::string> units;  // of the value columns, for the rasters' metadata
  std::string command_line;        // as given, for the files' history
  std::optional<std::string> control;  // the run's control file: its parameters in the files' notes
  const tables::Description* program = nullptr;  // the control file's; null: told by its name
  std::optional<std::string> tables;   // the directory of the control file's table files
  bool line_parameters = false;        // each line's parameters as columns (CSV, GeoJSON, GeoPackage)
};

void export_result(const ExportRequest& request);

}  // namespace plot
