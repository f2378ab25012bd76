#pragma once
// What a map draws of a result file: each placed site's position and the value of the
// chosen column, kept as compact arrays (a million sites take about 13 MB).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tables/description.h"

namespace plot {

enum class MapValue { B, BL, BR, spread, T };

// How a site is coloured: by its value, or apart from the colour scale.
enum class SiteClass : std::uint8_t {
  value,
  no_level,  // DREVOK's marker 1.0 in the column (for the spread: in BL or BR)
  stars,     // a field of asterisks: the value did not fit its field
};

struct MapData {
  const tables::Description* program = nullptr;  // whose result file it is
  MapValue value = MapValue::B;
  std::vector<float> x, y, v;
  std::vector<SiteClass> cls;
  long lines = 0;
  long unplaced = 0;  // AF or AL of asterisks: the site has no position
  long no_level = 0, stars = 0;
  float vmin = 0.0f, vmax = 0.0f;  // range of the values on the colour scale
  // Known from the tables (plot/line_kinds.h) or not: whether each site's value is a lower
  // bound (for the spread: BL's or BR's), how many are, and the sites of the blocks that
  // write no line, with the run's parameters as a title says them.
  bool kinds_known = false;
  std::vector<std::uint8_t> lower;
  long lower_bounds = 0;
  long not_written = 0;
  std::vector<float> unwritten_x, unwritten_y;  // where drawn (not on a projected map)
  std::string parameters;
};

// The column's name as the legend shows it.
const char* value_name(MapValue v);
// Reads the result file in one pass. x is AL and y is AF, or the other way round with
// `swap`. Without a value asked for, B for a file of levels and T for one of periods.
// `line_numbers`, when given, receives each placed site's line number, in site order.
MapData read_map_data(const std::string& path, std::optional<MapValue> asked, bool swap,
                      std::vector<std::uint32_t>* line_numbers = nullptr);

}  // namespace plot
