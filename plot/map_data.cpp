#include "plot/map_data.h"

#include <algorithm>
#include <cmath>

#include "drevok/threshold_search.h"
#include "plot/result_file.h"
#include "tools/failure.h"

namespace plot {
namespace {

bool fits(MapValue v, ResultKind k) { return (v == MapValue::T) == (k == ResultKind::periods); }

// The site's class and, for a value, the value of the column.
SiteClass site_value(const ResultLine& line, MapValue value, float& v) {
  auto column = [&](int i) {
    if (line.stars[static_cast<std::size_t>(i)]) return SiteClass::stars;
    v = line.value[static_cast<std::size_t>(i)];
    return value != MapValue::T && v == drevok::kNoLevel ? SiteClass::no_level : SiteClass::value;
  };
  switch (value) {
    case MapValue::B: return column(2);
    case MapValue::BL: return column(3);
    case MapValue::BR: return column(4);
    case MapValue::T: return column(2);
    case MapValue::spread: {
      float bl = 0.0f;
      SiteClass c = column(3);
      bl = v;
      SiteClass d = column(4);
      if (c == SiteClass::stars || d == SiteClass::stars) return SiteClass::stars;
      if (c == SiteClass::no_level || d == SiteClass::no_level) return SiteClass::no_level;
      // To the result file's four decimals, so that spreads written alike are one value.
      v = static_cast<float>(std::round((static_cast<double>(v) - bl) * 1e4) / 1e4);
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

std::optional<MapValue> parse_map_value(const std::string& text) {
  for (MapValue v : {MapValue::B, MapValue::BL, MapValue::BR, MapValue::T})
    if (text == value_name(v)) return v;
  if (text == "spread") return MapValue::spread;
  return std::nullopt;
}

MapData read_map_data(const std::string& path, std::optional<MapValue> asked, bool swap) {
  MapData d;
  bool first = true;
  d.kind = read_result_file(path, [&](const ResultLine& line, long number) {
    if (first) {
      first = false;
      d.value = asked.value_or(line.kind == ResultKind::levels ? MapValue::B : MapValue::T);
      if (!fits(d.value, line.kind)) {
        std::string what = "a ";
        what.append(writer(line.kind).extension);
        what += line.kind == ResultKind::levels ? " file holds B, BL and BR, not T" : " file holds T only, not B, BL, BR or their spread";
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
    bool first_value = d.no_level + d.stars + 1 == static_cast<long>(d.v.size());
    d.vmin = first_value ? v : std::min(d.vmin, v);
    d.vmax = first_value ? v : std::max(d.vmax, v);
  });
  return d;
}

}  // namespace plot
