/*
 * Turns a result file into the parallel arrays a map is drawn from, in one pass. The first line
 * settles which value is drawn and whether the file holds it. Each line is then counted, dropped
 * if it has no position, classified by site_value and appended to x, y, v and cls together, so one
 * index means one site in all four.
 */
#include "plot/map_data.h"

#include <algorithm>

#include <cstring>

#include "results/result_file.h"
#include "tools/failure.h"

namespace plot {
namespace {

// Whether the program's result line has a column of that name.
bool has_column(const tables::Description& program, const char* name) {
  for (const tables::ResultColumn& c : program.columns)
    if (std::strcmp(c.name, name) == 0) return true;
  return false;
}

// Whether the program's result file holds the columns the value is drawn from.
bool fits(MapValue v, const tables::Description& program) {
  // The spread's name, "BR - BL", is a legend text and no column, so its two columns are looked up
  // instead.
  if (v == MapValue::spread) return has_column(program, "BL") && has_column(program, "BR");
  return has_column(program, value_name(v));
}

// The site's class and, for a value, the value of the column.
SiteClass site_value(const results::ResultLine& line, MapValue value, float& v) {
  // Asterisks leave v as it was; the marker is still stored in v, so callers must go by the class.
  auto column = [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    if (line.stars[k]) return SiteClass::stars;
    v = line.value[k];
    return line.marker(k) ? SiteClass::no_level : SiteClass::value;
  };
  switch (value) {
    case MapValue::B: return column(2);
    case MapValue::BL: return column(3);
    case MapValue::BR: return column(4);
    case MapValue::T: return column(2);
    case MapValue::spread: {
      float bl = 0.0f;
      SiteClass c = column(3);
      // The next call to column overwrites v, so BL is set aside first. With BL 6.25 and BR 7.5, v
      // ends as 1.25.
      bl = v;
      SiteClass d = column(4);
      // Asterisks in either column win over the marker in the other.
      if (c == SiteClass::stars || d == SiteClass::stars) return SiteClass::stars;
      if (c == SiteClass::no_level || d == SiteClass::no_level) return SiteClass::no_level;
      v = static_cast<float>(static_cast<double>(v) - bl);
      return SiteClass::value;
    }
  }
  return SiteClass::value;
}

}  // namespace

const char* value_name(MapValue v) {
  switch (v) {
    case MapValue::B: return "B";
    case MapValue::BL: return "BL";
    case MapValue::BR: return "BR";
    case MapValue::spread: return "BR - BL";
    case MapValue::T: return "T";
  }
  return "";
}

MapData read_map_data(const std::string& path, std::optional<MapValue> asked, bool swap) {
  MapData d;
  bool first = true;
  d.program = &results::read_result_file(path, [&](const results::ResultLine& line, long number) {
    if (first) {
      first = false;
      // Without a value asked for, the line's first after AF and AL.
      d.value = asked.value_or(std::string(line.name(2)) == value_name(MapValue::T) ? MapValue::T : MapValue::B);
      if (!fits(d.value, *line.program)) {
        std::string what = "a ";
        what.append(line.program->extension);
        what += fits(MapValue::T, *line.program) ? " file holds T only, not B, BL, BR or their spread"
                                                 : " file holds B, BL and BR, not T";
        tools::fail(path, number, what);
      }
    }
    ++d.lines;
    if (line.stars[0] || line.stars[1]) {
      ++d.unplaced;
      return;
    }
    float v = 0.0f;
    SiteClass c = site_value(line, d.value, v);
    d.x.push_back(line.value[swap ? 0 : 1]);
    d.y.push_back(line.value[swap ? 1 : 0]);
    d.v.push_back(v);
    d.cls.push_back(c);
    if (c == SiteClass::no_level) ++d.no_level;
    if (c == SiteClass::stars) ++d.stars;
    if (c != SiteClass::value) return;
    // The counts already include this site, so after two markers the first value gives 2 + 0 + 1
    // == 3 and starts the range. Comparing with the initial 0 instead would pull 0 into the colour
    // scale.
    bool first_value = d.no_level + d.stars + 1 == static_cast<long>(d.v.size());
    d.vmin = first_value ? v : std::min(d.vmin, v);
    d.vmax = first_value ? v : std::max(d.vmax, v);
  });
  return d;
}

}  // namespace plot
