#include "plot/geo_sites.h"

#include <cmath>

#include "plot/result_file.h"

namespace plot {
namespace {

// The field's value, or NaN when it has none.
float value_or_nan(const ResultLine& line, std::size_t i) {
  if (line.stars[i]) return std::nanf("");
  if (line.kind == ResultKind::levels && i >= 2 && line.value[i] == 1.0f) return std::nanf("");
  return line.value[i];
}

}  // namespace

GeoSites read_geo_sites(const std::string& path, bool swap) {
  GeoSites s;
  s.swap = swap;
  bool first = true;
  s.kind = read_result_file(path, [&](const ResultLine& line, long number) {
    if (first) {
      const auto& names = column_names(line.kind);
      s.names.assign(names.begin() + 2, names.end());
      s.values.resize(s.names.size());
      first = false;
    }
    const float af = value_or_nan(line, 0), al = value_or_nan(line, 1);
    s.af.push_back(af);
    s.al.push_back(al);
    s.placed += !std::isnan(af) && !std::isnan(al);
    s.line.push_back(static_cast<std::int32_t>(number));
    for (std::size_t c = 0; c < s.values.size(); ++c) s.values[c].push_back(value_or_nan(line, c + 2));
  });
  return s;
}

}  // namespace plot
