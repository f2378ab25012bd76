#include "plot/geo_sites.h"

#include <cmath>

#include "results/result_file.h"

namespace plot {
namespace {

// The field's value, or NaN when it has none.
float value_or_nan(const results::ResultLine& line, std::size_t i) {
  return line.missing(i) ? std::nanf("") : line.value[i];
}

}  // namespace

GeoSites read_geo_sites(const std::string& path, bool swap) {
  GeoSites s;
  s.swap = swap;
  bool first = true;
  s.program = &results::read_result_file(path, [&](const results::ResultLine& line, long number) {
    if (first) {
      for (std::size_t i = 2; i < static_cast<std::size_t>(line.count); ++i) s.names.emplace_back(line.name(i));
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
