#pragma once
// A result file's sites for geodata outputs: position and every value column as
// float32, with NaN where a field has no value (DREVOK's marker 1.0 in B, BL or BR, or a
// field of asterisks). A site whose AF or AL is asterisks has no position.
#include <cstdint>
#include <string>
#include <vector>

#include "tables/description.h"

namespace plot {

struct GeoSites {
  const tables::Description* program = nullptr;  // whose result file it is
  std::vector<std::string> names;  // the value columns: B, BL, BR or T
  std::vector<std::int32_t> line;  // the site's line in the result file
  std::vector<float> af, al;       // as in the file; NaN for asterisks
  bool swap = false;               // x is AF and y is AL
  float x(std::size_t i) const { return swap ? af[i] : al[i]; }
  float y(std::size_t i) const { return swap ? al[i] : af[i]; }
  std::size_t size() const { return line.size(); }
  std::vector<std::vector<float>> values;  // one column per name
  std::size_t placed = 0;          // sites with a position
};

// Reads the result file in one pass.
GeoSites read_geo_sites(const std::string& path, bool swap);

}  // namespace plot
