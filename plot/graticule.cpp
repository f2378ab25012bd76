#include "plot/graticule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "plot/map_projection.h"

namespace plot {
namespace {

constexpr const char* kDegrees = "EPSG:4326";
constexpr int kFrameSamples = 40;   // a side of the lattice over the area sampled for its degrees
constexpr int kLineSamples = 240;   // points along each meridian and parallel

// The longitudes and latitudes the area shows, from a lattice of its points taken back
// to degrees; nothing when none of them has a place on the earth.
std::optional<std::array<Range, 2>> degrees_shown(const std::string& to, const PlotArea& a) {
  std::vector<double> x, y;
  for (int i = 0; i <= kFrameSamples; ++i)
    for (int j = 0; j <= kFrameSamples; ++j) {
      x.push_back(a.xr.lo + (a.xr.hi - a.xr.lo) * i / kFrameSamples);
      y.push_back(a.yr.lo + (a.yr.hi - a.yr.lo) * j / kFrameSamples);
    }
  transform_points(to, kDegrees, x, y);
  constexpr double inf = std::numeric_limits<double>::infinity();
  Range lon{inf, -inf}, lat{inf, -inf};
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!std::isnan(x[i])) lon = {std::min(lon.lo, x[i]), std::max(lon.hi, x[i])}, lat = {std::min(lat.lo, y[i]), std::max(lat.hi, y[i])};
  if (!(lon.lo <= lon.hi)) return std::nullopt;
  return std::array<Range, 2>{lon, lat};
}

// A round step giving about five lines over the wider of the ranges.
double round_step(const std::array<Range, 2>& r) {
  const double span = std::max(r[0].hi - r[0].lo, r[1].hi - r[1].lo);
  const std::vector<double> t = linear_ticks({0, span}, 5);
  return t.size() >= 2 ? t[1] - t[0] : std::max(span, 1e-3);
}

// The multiples of step over the range, widened by a step and kept within [lo, hi].
std::vector<double> multiples(Range r, double step, double lo, double hi) {
  std::vector<double> v;
  const double first = std::max(lo, std::floor(r.lo / step) * step), last = std::min(hi, std::ceil(r.hi / step) * step);
  for (double k = std::round(first / step); k * step <= last + step * 1e-9; ++k) v.push_back(k * step);
  return v;
}

// Where the path first crosses the line of `axis` (0: x, 1: y) at `at` within [lo, hi]
// of the other coordinate, in picture coordinates.
std::optional<double> crossing(const std::vector<Polyline>& parts, const PlotArea& a, int axis, double at, double lo, double hi) {
  for (const Polyline& l : parts)
    for (std::size_t i = 1; i < l.size(); ++i) {
      const double p[2] = {a.to_x(l[i - 1][0]), a.to_y(l[i - 1][1])}, q[2] = {a.to_x(l[i][0]), a.to_y(l[i][1])};
      const int other = 1 - axis;
      if ((p[axis] - at) * (q[axis] - at) > 0 || p[axis] == q[axis]) continue;
      const double c = p[other] + (q[other] - p[other]) * (at - p[axis]) / (q[axis] - p[axis]);
      if (c >= lo && c <= hi) return c;
    }
  return std::nullopt;
}

}  // namespace

std::vector<GraticuleLine> graticule(const std::string& to, const PlotArea& a, double step) {
  const std::optional<std::array<Range, 2>> shown = degrees_shown(to, a);
  if (!shown) return {};
  if (!(step > 0)) step = round_step(*shown);
  const std::vector<double> lons = multiples((*shown)[0], step, -180, 180), lats = multiples((*shown)[1], step, -90, 90);
  const Range lat_span{std::max(-90.0, (*shown)[1].lo - step), std::min(90.0, (*shown)[1].hi + step)};
  const Range lon_span{std::max(-180.0, (*shown)[0].lo - step), std::min(180.0, (*shown)[0].hi + step)};
  std::vector<Polyline> lines;
  std::vector<GraticuleLine> out;
  for (double lon : lons) {
    Polyline l;
    for (int i = 0; i <= kLineSamples; ++i) l.push_back({lon, lat_span.lo + (lat_span.hi - lat_span.lo) * i / kLineSamples});
    lines.push_back(std::move(l));
    out.push_back({lon, true, {}});
  }
  for (double lat : lats) {
    Polyline l;
    for (int i = 0; i <= kLineSamples; ++i) l.push_back({lon_span.lo + (lon_span.hi - lon_span.lo) * i / kLineSamples, lat});
    lines.push_back(std::move(l));
    out.push_back({lat, false, {}});
  }
  for (std::size_t i = 0; i < lines.size(); ++i) out[i].parts = project_lines({lines[i]}, kDegrees, to);
  return out;
}

void draw_graticule_labels(cairo_t* cr, const PlotArea& a, const std::vector<GraticuleLine>& lines, double font) {
  const double k = font / 12, tick = 5 * k;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.0);
  use_font(cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double last_x = -std::numeric_limits<double>::infinity(), last_y = std::numeric_limits<double>::infinity();
  for (const GraticuleLine& g : lines) {
    const std::string text = with_hemisphere({g.degrees}, g.meridian ? std::array<std::string, 2>{"\u00b0E", "\u00b0W"}
                                                                     : std::array<std::string, 2>{"\u00b0N", "\u00b0S"})[0];
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    if (g.meridian) {
      const std::optional<double> x = crossing(g.parts, a, 1, a.y + a.h, a.x, a.x + a.w);
      if (!x || *x - te.x_advance / 2 < last_x + font * 0.5) continue;
      cairo_move_to(cr, *x, a.y + a.h);
      cairo_line_to(cr, *x, a.y + a.h + tick);
      cairo_stroke(cr);
      draw_text(cr, *x, a.y + a.h + tick + 3 * k, text, Align::centre, Align::start);
      last_x = *x + te.x_advance / 2;
    } else {
      const std::optional<double> y = crossing(g.parts, a, 0, a.x, a.y, a.y + a.h);
      if (!y || *y + fe.height / 2 > last_y - font * 0.25) continue;
      cairo_move_to(cr, a.x, *y);
      cairo_line_to(cr, a.x - tick, *y);
      cairo_stroke(cr);
      draw_text(cr, a.x - tick - 3 * k, *y, text, Align::end, Align::centre);
      last_y = *y - fe.height / 2;
    }
  }
  cairo_restore(cr);
}

}  // namespace plot
