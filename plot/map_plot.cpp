#include "plot/map_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "plot/axes.h"
#include "plot/colour_map.h"
#include "plot/drawing_surface.h"
#include "plot/geodata/geodata.h"
#include "plot/map_sites.h"
#include "plot/path_parts.h"
#include "plot/site_grid.h"
#include "plot/site_spacing.h"
#include "tools/failure.h"

namespace plot {
namespace {

constexpr int kWidth = kMapWidth, kHeight = kMapHeight;
constexpr double kMargin = 8;            // kept free at the picture's right edge
constexpr double kMaxRadius = 6.0, kMinRadius = 0.75;
constexpr double kRadiusPerSpacing = 0.3;  // dots of most sites clear their neighbours

// The data ranges: the cells' edges for a grid, the sites with a margin otherwise.
Range padded(std::span<const float> v) {
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  double a = *lo, b = *hi, pad = b > a ? (b - a) * 0.05 : 0.5;
  return {a - pad, b + pad};
}

Range cell_range(const GridAxis& g) { return {g.first - g.step / 2, g.first + (g.cells - 0.5) * g.step}; }

// A dot radius from how closely the sites lie on the picture.
double dot_radius(const MapData& d, const PlotArea& a) {
  std::vector<double> x(d.x.size()), y(d.y.size());
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = a.to_x(d.x[i]), y[i] = a.to_y(d.y[i]);
  return plot::dot_radius(median_spacing(x, y));
}

// The colour bar, lowest bucket at the foot: each band drawn from the bar's top to its
// own foot in bucket order, so that the next covers the rest and no seam shows.
void draw_colour_bar(cairo_t* cr, const Box& bar) {
  const double step = bar.h / kBuckets;
  for (int b = 0; b < kBuckets; ++b) {
    const Rgb c = bucket_colour(b);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h - b * step);
    cairo_fill(cr);
  }
}

// Text starting at x, no wider than `room`: the font shrinks from `size` as needed.
void draw_fitted(cairo_t* cr, double x, double y, const std::string& text, double room, double size,
                 Align v = Align::start) {
  use_font(cr, size);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  if (te.x_advance > room) use_font(cr, size * room / te.x_advance);
  draw_text(cr, x, y, text, Align::start, v);
  use_font(cr, size);
}

// A value of the range as the result file writes it: 4 decimals, or none for T.
std::string range_value(double v, MapValue value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, value == MapValue::T ? "%.0f" : "%.4f", v);
  return buf;
}

void swatch(cairo_t* cr, double x, double y, Rgb c, const std::string& text, double room) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_rectangle(cr, x, y, 16, 16);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  draw_fitted(cr, x + 24, y + 1, text, room - 24, 12);
}

}  // namespace

double dot_radius(double spacing) {
  if (spacing == 0) return kMaxRadius;
  return std::clamp(kRadiusPerSpacing * spacing, kMinRadius, kMaxRadius);
}

void draw_legend(cairo_t* cr, const MapData& d, const Box& bar, const ColourScale& s) {
  const double room = kWidth - kMargin - (bar.x - 10);  // from the legend's left edge
  cairo_set_source_rgb(cr, 0, 0, 0);
  use_font(cr, 13, true);
  draw_text(cr, bar.x, bar.y - 12, value_name(d.value), Align::start, Align::end);
  const long values = static_cast<long>(d.v.size()) - d.no_level - d.stars;
  if (values > 0) {
    draw_colour_bar(cr, bar);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, bar.x - 0.5, bar.y - 0.5, bar.w + 1, bar.h + 1);  // around the bands, not on them
    cairo_stroke(cr);
    use_font(cr, 12);
    const Range r{s.lo, s.hi};
    std::vector<double> ticks = !(s.hi > s.lo) ? std::vector<double>{s.lo} : s.log ? log_ticks(r) : linear_ticks(r, 6);
    const double spacing = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    const double label_x = bar.x + bar.w + 8;
    for (double t : ticks) {
      const double py = bar.y + bar.h - s.position(t) * bar.h;
      cairo_move_to(cr, bar.x + bar.w, py);
      cairo_line_to(cr, bar.x + bar.w + 5, py);
      cairo_stroke(cr);
      const std::string label = tick_label(t, s.log ? std::min(t, spacing) : spacing);
      draw_fitted(cr, label_x, py, label, kWidth - kMargin - label_x, 12, Align::centre);
    }
    const double x = bar.x - 10;
    draw_fitted(cr, x, bar.y + bar.h + 14, std::string(s.log ? "logarithmic" : "linear") + " scale, range", room, 12);
    draw_fitted(cr, x, bar.y + bar.h + 30,
                range_value(s.lo, d.value) + " to " + range_value(s.hi, d.value), room, 12);
  }
  double ly = bar.y + bar.h + 56;
  auto count = [](long n) { return std::to_string(n) + (n == 1 ? " site" : " sites"); };
  if (d.no_level > 0) {
    swatch(cr, bar.x - 10, ly, kNoLevelColour, "no level (1.0): " + count(d.no_level), room);
    ly += 24;
  }
  if (d.stars > 0) {
    swatch(cr, bar.x - 10, ly, kStarsColour, "field of ****: " + count(d.stars), room);
    ly += 24;
  }
  if (d.unplaced > 0) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw_fitted(cr, bar.x - 10, ly + 1, "not placed (AF/AL ****): " + count(d.unplaced), room, 12);
  }
}

double ColourScale::position(double v) const {
  if (!(hi > lo)) return 0.5;
  const double t = log ? (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : (v - lo) / (hi - lo);
  return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
}

int ColourScale::bucket(float v) const {
  if (!(hi > lo)) return kBuckets / 2;
  return std::min(static_cast<int>(position(v) * kBuckets), kBuckets - 1);
}

ColourScale colour_scale(const MapData& d, ScaleChoice choice, const std::string& path) {
  ColourScale s{d.vmin, d.vmax, false};
  const bool values = static_cast<long>(d.v.size()) > d.no_level + d.stars;
  if (choice == ScaleChoice::automatic)
    s.log = d.value == MapValue::T && values && d.vmin > 0 && d.vmax >= 10.0f * d.vmin;
  if (choice == ScaleChoice::log) {
    if (values && !(d.vmin > 0))
      tools::fail(path, 0, "a logarithmic colour scale needs values above 0; the smallest " + std::string(value_name(d.value)) +
                        " is " + range_value(d.vmin, d.value));
    s.log = true;
  }
  return s;
}

namespace {

// Shrinks the area to whole units, centred, so that a unit of x is x_per_y units of y.
void keep_aspect(PlotArea& a, double x_per_y) {
  const double xs = a.xr.hi - a.xr.lo, ys = a.yr.hi - a.yr.lo;
  if (!(x_per_y > 0) || !(xs > 0) || !(ys > 0)) return;
  const double w = x_per_y * a.h * xs / ys, h = a.w * ys / (x_per_y * xs);
  if (w < a.w) {
    const double nw = std::max(1.0, std::round(w));
    a.x += std::round((a.w - nw) / 2);
    a.w = nw;
  } else {
    const double nh = std::max(1.0, std::round(h));
    a.y += std::round((a.h - nh) / 2);
    a.h = nh;
  }
}

}  // namespace

double aspect_ratio(const MapData& d, AspectChoice choice, bool geographic) {
  if (choice == AspectChoice::fill || d.y.empty()) return 0;
  if (choice == AspectChoice::equal || !geographic) return 1;
  auto [lo, hi] = std::minmax_element(d.y.begin(), d.y.end());
  const double mid = (static_cast<double>(*lo) + *hi) / 2;
  // Within a degree of a pole the map is no map; keep it drawable.
  return std::max(std::cos(std::clamp(mid, -89.0, 89.0) * std::numbers::pi / 180), 0.01);
}

MapLayout map_layout(const MapData& d, MapStyle style, double x_per_y) {
  MapLayout m{{90, 70, kWidth - 90 - 250, kHeight - 70 - 80, {0, 1}, {0, 1}}, std::nullopt, {}, 0};  // whole units
  const PlotArea& a = m.area;
  m.bar = {a.x + a.w + 50, a.y + 20, 22, kBuckets};  // a unit per step: crisp at scale 1
  if (style != MapStyle::points) m.grid = regular_grid(d.x, d.y);
  if (m.grid) {
    m.area.xr = cell_range(m.grid->x);
    m.area.yr = cell_range(m.grid->y);
  } else if (!d.x.empty()) {
    m.area.xr = padded(d.x);
    m.area.yr = padded(d.y);
  }
  keep_aspect(m.area, x_per_y);
  if (!m.grid && !d.x.empty()) m.radius = dot_radius(d, m.area);
  return m;
}

namespace {

// The overlay's lines over the sites, clipped to the plot area.
void draw_overlay(cairo_t* cr, const std::vector<Polyline>& lines, const PlotArea& a) {
  if (lines.empty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Polyline& line : lines) {
    cairo_new_sub_path(cr);
    for (const auto& [x, y] : line) cairo_line_to(cr, a.to_x(x), a.to_y(y));
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void draw_map(const MapRequest& request) {
  checked_drawing_format(request.output);
  const Crs crs = resolve_crs(request.crs.value_or(kDefaultCrs));
  const std::vector<Polyline> overlay = request.overlay ? read_overlay(*request.overlay, crs) : std::vector<Polyline>{};
  const MapData d = read_map_data(request.result_file, request.value, request.swap);
  const ColourScale scale = colour_scale(d, request.scale, request.result_file);
  const MapLayout m = map_layout(d, request.style, aspect_ratio(d, request.aspect, crs.geographic));
  const PlotArea& a = m.area;
  const std::string title = request.title.value_or(base_name(request.result_file));

  render(request.output, kWidth, kHeight, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw_sites(cr, d, m, scale);
    draw_overlay(cr, overlay, a);
    draw_map_frame(cr, d, m, scale, title, request.swap);
  });
}

void draw_map_frame(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, const std::string& title,
                    bool swap) {
  const PlotArea& a = m.area;
  draw_axes(cr, a, swap ? "AF" : "AL", swap ? "AL" : "AF");
  cairo_set_source_rgb(cr, 0, 0, 0);
  use_font(cr, 18, true);
  draw_text(cr, a.x, 28, title, Align::start, Align::centre);
  use_font(cr, 12);
  std::string sub = std::string(value_name(d.value)) + " of " + std::to_string(d.lines) +
                    (d.lines == 1 ? " line" : " lines") + (m.grid ? ", on a regular grid" : "");
  draw_text(cr, a.x, 52, sub, Align::start, Align::centre);
  draw_legend(cr, d, m.bar, scale);
}

}  // namespace plot
