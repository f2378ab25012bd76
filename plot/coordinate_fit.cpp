/*
 * Checks placed sites in file order against the CRS's area of use and words a warning about the
 * first one beyond it.
 */
#include "plot/coordinate_fit.h"

#include <cmath>
#include <cstdio>

namespace plot {
namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::string coordinate_fit_warning(const std::string& result_file, const GeoSites& sites, const Crs& crs) {
  const auto& a = crs.area;
  // Without this, a NaN bound would fail the comparisons below and warn about the first placed
  // site.
  if (std::isnan(a[0]) || std::isnan(a[1]) || std::isnan(a[2]) || std::isnan(a[3])) return "";
  // For x from 0 to 100 the margin is 10: -10 and 110 pass, 111 warns.
  const double sx = (a[2] - a[0]) / 10, sy = (a[3] - a[1]) / 10;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (!sites.has_position(i)) continue;
    const double x = sites.x(i), y = sites.y(i);
    if (x >= a[0] - sx && x <= a[2] + sx && y >= a[1] - sy && y <= a[3] + sy) continue;
    return "gst-plot: " + result_file + ":" + std::to_string(sites.line[i]) + ": warning: the site (x " + number(x) +
           ", y " + number(y) + ") lies outside where " + crs.given + " is used (x " + number(a[0]) + " to " +
           number(a[2]) + ", y " + number(a[1]) + " to " + number(a[3]) + " " + crs.units +
           "); AF and AL hold -99.9999 to 999.9999: give degrees, or a CRS in km whose origin lies near the sites\n";
  }
  return "";
}

}  // namespace plot
