#pragma once
// The coordinate reference system written into every geodata output: given as
// EPSG:4326, a PROJ string, WKT, or anything else the geodata library reads; by default
// WGS 84 longitude/latitude (x = AL, y = AF, as the map draws them).
#include <string>

namespace plot {

inline constexpr const char* kDefaultCrs = "EPSG:4326";

struct Crs {
  std::string given;  // as the user wrote it
  std::string wkt;    // the library's well-known text of it
  bool geographic = false;  // degrees of longitude and latitude
};

// The CRS the text names; an unknown one fails.
Crs resolve_crs(const std::string& text);

}  // namespace plot
