#include "plot/map_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "plot/axes.h"
#include "plot/colour_map.h"
#include "plot/drawing_surface.h"
#include "plot/field_status.h"
#include "io/platform.h"
#include "plot/geodata.h"
#include "plot/graticule.h"
#include "plot/map_kinds.h"
#include "plot/map_projection.h"
#include "plot/map_sites.h"
#include "plot/path_parts.h"
#include "results/site_grid.h"
#include "plot/repeated_sites.h"
#include "plot/site_spacing.h"
#include "plot/text_fit.h"
#include "tools/failure.h"

namespace plot {
namespace {

constexpr double kWidth = kMapWidth, kHeight = kMapHeight, kFont = 12;  // the defaults of FigureStyle's 0
constexpr double kMaxRadius = 6.0, kMinRadius = 0.75;
constexpr double kRadiusPerSpacing = 0.3;  // dots of most sites clear their neighbours
constexpr Rgb kGraticuleColour{0.45, 0.45, 0.45};
constexpr double kGraticuleWidth = 0.5;  // points at 12-point text

double font_of(const FigureStyle& f) {
  return figure_font(f, f.width > 0 ? f.width : kWidth, f.height > 0 ? f.height : kHeight, kWidth, kHeight);
}

// The data ranges: the cells' edges for a grid, the sites with a margin otherwise.
Range padded(std::span<const float> v) {
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  double a = *lo, b = *hi, pad = b > a ? (b - a) * 0.05 : 0.5;
  return {a - pad, b + pad};
}

Range cell_range(const GridAxis& g) { return {g.first() - g.step() / 2, g.first() + (g.cells - 0.5) * g.step()}; }

// A dot radius from how closely the sites lie on the picture.
double dot_radius(const MapData& d, const PlotArea& a) {
  std::vector<double> x(d.x.size()), y(d.y.size());
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = a.to_x(d.x[i]), y[i] = a.to_y(d.y[i]);
  return plot::dot_radius(median_spacing(x, y));
}

// The colour bar, lowest bucket at the foot: each band drawn from the bar's top to its
// own foot in bucket order, so that the next covers the rest and no seam shows.
void draw_colour_bar(cairo_t* cr, const Box& bar, ColourMapName cmap) {
  const double step = bar.h / kBuckets;
  for (int b = 0; b < kBuckets; ++b) {
    const Rgb c = bucket_colour(b, cmap);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h - b * step);
    cairo_fill(cr);
  }
}

// A value of the range as the result file writes it: 4 decimals, or none for T.
std::string range_value(double v, MapValue value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, value == MapValue::T ? "%.0f" : "%.4f", v);
  return buf;
}

// A value rounded to the result file's decimals (4, or none for T).
double as_written(double v, MapValue value) {
  const double p = value == MapValue::T ? 1 : 1e4;
  return std::round(v * p) / p;
}

// What a map of a result file alone cannot show: which levels are lower bounds.
constexpr const char* kLowerBoundNote = "a result file alone cannot tell lower bounds from levels";

// What the legend lists under the colour bar: a swatch's colour (or a line of the overlay)
// and its text; notes in black without a swatch.
struct LegendEntry {
  enum Kind { swatch, line, note, mark } kind;
  Rgb colour;
  std::string text;
  double width = 1;
  bool warned = true;  // said on standard error when the legend is not drawn
};

// The legend's entries: sites without a value, sites not placed (without a position, or
// outside the projection's domain), sites given twice, the aggregate shown by pixels of
// several sites, and the overlay.
std::vector<LegendEntry> legend_entries(const MapData& d, const SitesDrawn& drawn, Aggregate aggregate, const MapRequest& q,
                                        bool overlay_shown, long outside = 0) {
  const std::size_t repeated = drawn.repeated;
  std::vector<LegendEntry> e;
  auto count = [](long n) { return std::to_string(n) + (n == 1 ? " site" : " sites"); };
  if (d.no_level > 0) e.push_back({LegendEntry::swatch, kNoLevelColour, "no level (1.0): " + count(d.no_level)});
  if (d.stars > 0) e.push_back({LegendEntry::swatch, kStarsColour, "field of ****: " + count(d.stars)});
  if (d.unplaced > 0) e.push_back({LegendEntry::note, {0, 0, 0}, "not placed (AF/AL ****): " + count(d.unplaced)});
  if (outside > 0) e.push_back({LegendEntry::note, {0, 0, 0}, "not placed: outside the projection: " + count(outside)});
  if (repeated > 0)
    e.push_back({LegendEntry::note, {0, 0, 0},
                 repeated_text(repeated) + (drawn.repeats_aggregated ? ", shown in their pixel's " + std::string(aggregate_name(aggregate))
                                                                      : ", one value shown")});
  if (drawn.crowded > 0) e.push_back({LegendEntry::note, {0, 0, 0}, aggregate_note(aggregate)});
  if (d.not_written > 0)
    e.push_back({LegendEntry::swatch, kNotWrittenColour, "no line written (T beyond every class): " + count(d.not_written)});
  if (d.program && searches_curves(*d.program)) {
    if (d.kinds_known)
      e.push_back({LegendEntry::mark, {0, 0, 0}, "lower bound (no row reaches TMAX/PER): " + count(d.lower_bounds), 1, false});
    else
      e.push_back({LegendEntry::note, {0, 0, 0}, kLowerBoundNote, 1, false});
  }
  if (q.overlay) {
    if (overlay_shown) {
      if (q.overlay_label) e.push_back({LegendEntry::line, q.overlay_colour, *q.overlay_label, q.overlay_width});
    } else {
      e.push_back({LegendEntry::note, {0, 0, 0}, "overlay " + base_name(*q.overlay) + ": nothing of it lies in the map's area"});
    }
  }
  return e;
}

// The height the legend's entries take below the colour bar, at font size f.
double legend_height(std::size_t entries, double f) { return f * (56.0 / 12) + f * 2 * static_cast<double>(entries); }

// How the colour bar is labelled: its label along the bar (right of the tick labels,
// reading upwards) or above it, and the note of its scale and range under it or not.
struct BarText {
  std::string label;
  bool above = true, note = true;
};

// The colour bar's ticks: round steps as many as leave an em between their labels.
std::vector<double> bar_ticks(cairo_t* cr, const MapData& d, const Box& bar, const ColourScale& s, double f) {
  if (!(s.hi > s.lo)) return {as_written(s.lo, d.value)};
  if (s.log) return log_ticks({s.lo, s.hi});
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return spaced_ticks({s.lo, s.hi}, bar.h, f, [&](const std::vector<double>& t) { return std::vector<double>(t.size(), fe.height); });
}

// The colour bar with its label, ticks and value range, then the legend's entries.
// `top`: the label above the bar stays below it.
void draw_colour_legend(cairo_t* cr, const MapData& d, const Box& bar, const ColourScale& s, const BarText& text,
                        const std::vector<LegendEntry>& entries, double page_w, double f, double top) {
  const double left = bar.x - f, room = page_w - f * 0.7 - left;  // from the legend's left edge to the page's
  cairo_set_source_rgb(cr, 0, 0, 0);
  const long values = static_cast<long>(d.v.size()) - d.no_level - d.stars;
  double widest = 0;  // of the tick labels
  const double label_x = bar.x + bar.w + f * 8 / 12;
  if (values > 0) {
    draw_colour_bar(cr, bar, s.cmap);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, bar.x - 0.5, bar.y - 0.5, bar.w + 1, bar.h + 1);  // around the bands, not on them
    cairo_stroke(cr);
    use_font(cr, f);
    const std::vector<double> ticks = bar_ticks(cr, d, bar, s, f);
    const std::vector<std::string> labels = tick_labels(ticks, s.log);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const double py = bar.y + bar.h - s.position(ticks[i]) * bar.h;
      cairo_move_to(cr, bar.x + bar.w, py);
      cairo_line_to(cr, bar.x + bar.w + f * 5 / 12, py);
      cairo_stroke(cr);
      const FittedText t = fit_text(cr, labels[i], page_w - f * 0.7 - label_x, f);
      draw_fitted_text(cr, label_x, py - t.line_height / 2, t, Align::start);
      widest = std::max(widest, t.width);
    }
    if (text.note) {
      const FittedText scale = fit_text(cr, std::string(s.log ? "logarithmic" : "linear") + " scale, range", room, f);
      const double y = bar.y + bar.h + f * 0.75;  // below the foot's tick label
      draw_fitted_text(cr, left, y, scale, Align::start);
      const FittedText range = fit_text(cr, range_value(s.lo, d.value) + " to " + range_value(s.hi, d.value), room, f);
      draw_fitted_text(cr, left, y + f * 4 / 3, range, Align::start);
    }
  }
  // Along the bar where it fits between the tick labels and the page's edge, else above.
  const double along_x = label_x + widest + f * 0.6;
  const FittedText along = fit_text(cr, text.label, bar.h, f * 13 / 12, true);
  if (!text.above && values > 0 && along_x + along.height() <= page_w - f * 0.3) {
    cairo_save(cr);
    cairo_translate(cr, along_x, bar.y + bar.h / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    use_font(cr, along.size, true);
    for (std::size_t i = 0; i < along.lines.size(); ++i)
      draw_text(cr, 0, along.line_height * static_cast<double>(i), along.lines[i], Align::centre, Align::start);
    cairo_restore(cr);
  } else {
    const FittedText title = fit_text_in(cr, text.label, room, bar.y - f * 0.5 - top, f * 13 / 12, true);
    draw_fitted_text(cr, left, bar.y - f * 0.5 - title.height(), title, Align::start, true);
  }
  double ly = bar.y + bar.h + f * 56 / 12;
  for (const LegendEntry& e : entries) {
    const double indent = e.kind == LegendEntry::note ? 0 : f * 2;
    const FittedText t = fit_text(cr, e.text, room - indent, f);
    if (e.kind == LegendEntry::swatch) {
      cairo_set_source_rgb(cr, e.colour.r, e.colour.g, e.colour.b);
      cairo_rectangle(cr, left, ly, f * 4 / 3, f * 4 / 3);
      cairo_fill(cr);
    } else if (e.kind == LegendEntry::mark) {
      draw_lower_bound_mark(cr, left + f * 2 / 3, ly + f * 2 / 3, f);
    } else if (e.kind == LegendEntry::line) {
      cairo_set_source_rgb(cr, e.colour.r, e.colour.g, e.colour.b);
      cairo_set_line_width(cr, e.width);
      cairo_move_to(cr, left, ly + f * 2 / 3);
      cairo_line_to(cr, left + f * 4 / 3, ly + f * 2 / 3);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw_fitted_text(cr, left + indent, ly + 1, t, Align::start);
    ly += std::max(f * 2, t.height() + f * 2 / 3);
  }
}

}  // namespace

double dot_radius(double spacing) {
  if (spacing == 0) return kMaxRadius;
  return std::clamp(kRadiusPerSpacing * spacing, kMinRadius, kMaxRadius);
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

ColourScale colour_scale(const MapData& d, ScaleChoice choice, const std::string& path, ColourMapName cmap) {
  return colour_scale(d.value, static_cast<long>(d.v.size()) > d.no_level + d.stars, d.vmin, d.vmax, choice, path, cmap);
}

ColourScale colour_scale(MapValue value, bool values, float vmin, float vmax, ScaleChoice choice, const std::string& path,
                         ColourMapName cmap) {
  ColourScale s{vmin, vmax, false, cmap};
  if (choice == ScaleChoice::automatic) s.log = value == MapValue::T && values && vmin > 0 && vmax >= 10.0f * vmin;
  if (choice == ScaleChoice::log) {
    if (values && !(vmin > 0))
      tools::fail(path, 0, "a logarithmic colour scale needs values above 0; the smallest " + std::string(value_name(value)) +
                        " is " + range_value(vmin, value));
    s.log = true;
  }
  if (diverging(cmap) && !s.log && s.lo < 0 && s.hi > 0) {
    const double m = std::max(-s.lo, s.hi);
    s.lo = -m, s.hi = m;
  }
  return s;
}

namespace {

// Shrinks the area to whole units, centred across and kept under the title, so that a
// unit of x is x_per_y units of y.
void keep_aspect(PlotArea& a, double x_per_y) {
  const double xs = a.xr.hi - a.xr.lo, ys = a.yr.hi - a.yr.lo;
  if (!(x_per_y > 0) || !(xs > 0) || !(ys > 0)) return;
  const double w = x_per_y * a.h * xs / ys, h = a.w * ys / (x_per_y * xs);
  if (w < a.w) {
    const double nw = std::max(1.0, std::round(w));
    a.x += std::round((a.w - nw) / 2);
    a.w = nw;
  } else {
    a.h = std::max(1.0, std::round(h));  // under the title; the room left goes to the foot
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

double map_width(const FigureStyle& f) { return f.width > 0 ? f.width : kWidth; }
double map_height(const FigureStyle& f) { return f.height > 0 ? f.height : kHeight; }

MapLayout map_layout_without_dots(const MapData& d, MapStyle style, double x_per_y, const FigureStyle& figure) {
  std::optional<SiteGrid> grid;
  if (style != MapStyle::points) grid = regular_grid(d.x, d.y);
  Range xr{0, 1}, yr{0, 1};
  if (grid) {
    xr = cell_range(grid->x);
    yr = cell_range(grid->y);
  } else if (!d.x.empty()) {
    xr = padded(d.x);
    yr = padded(d.y);
  }
  MapLayout m = map_layout_of(xr, yr, x_per_y, figure);
  m.grid = grid;
  return m;
}

MapLayout map_layout_of(Range xr, Range yr, double x_per_y, const FigureStyle& figure) {
  const double W = map_width(figure), H = map_height(figure), f = font_of(figure), k = f / kFont;
  // Above the area the title and subtitle, left the y ticks and label, below the x ones,
  // right the colour bar, its labels and the legend; the area on whole units.
  const double top = std::round((figure.subtitle ? 66 : 46) * k + figure.header), left = std::round(80 * k),
               bottom = std::round(52 * k), right = std::round(std::min(190 * k, 0.4 * W));
  MapLayout m{{left, top, std::max(1.0, std::round(W - left - right)), std::max(1.0, std::round(H - top - bottom)), {0, 1}, {0, 1}},
              std::nullopt, {}, 0};
  m.area.xr = xr;
  m.area.yr = yr;
  keep_aspect(m.area, x_per_y);
  const PlotArea& a = m.area;
  // The bar beside the area, a unit per step where there is room (crisp at 72 dpi).
  const double bar_y = std::round(a.y + 20 * k);
  const double below = legend_height(4, f) + f;
  m.bar = {a.x + a.w + std::round(40 * k), bar_y, std::round(22 * k),
           std::clamp(std::floor(H - bar_y - below), std::min(40.0 * k, double{kBuckets}), double{kBuckets})};
  return m;
}

MapLayout map_layout(const MapData& d, MapStyle style, double x_per_y, const FigureStyle& figure) {
  MapLayout m = map_layout_without_dots(d, style, x_per_y, figure);
  if (!m.grid && !d.x.empty()) m.radius = dot_radius(d, m.area);
  return m;
}

namespace {

// The part of the segment from p to q inside the box, as the fractions of its length
// where it enters and leaves; none when it misses the box.
std::optional<std::array<double, 2>> clipped(const std::array<double, 2>& p, const std::array<double, 2>& q, const Box& box) {
  double t0 = 0, t1 = 1;
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  for (auto [num, den] : {std::pair{p[0] - box.x, -dx}, {box.x + box.w - p[0], dx}, {p[1] - box.y, -dy}, {box.y + box.h - p[1], dy}}) {
    if (den == 0) {
      if (num < 0) return std::nullopt;
      continue;
    }
    const double t = num / den;
    if (den < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return std::nullopt;
  }
  return std::array<double, 2>{t0, t1};
}

// The overlay's lines over the sites, cut to the plot area (grown by the line's width,
// so that the clip makes the edge) before they reach the output: a vector file holds
// only what shows. Whether any of it lies in the area.
bool draw_overlay(cairo_t* cr, const std::vector<Polyline>& lines, const PlotArea& a, Rgb colour, double width) {
  if (lines.empty()) return false;
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  cairo_new_path(cr);
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const Box view{a.x - width, a.y - width, a.w + 2 * width, a.h + 2 * width};
  bool shown = false;
  for (const Polyline& line : lines) {
    bool open = false;  // a sub-path runs on from the last point
    for (std::size_t i = 1; i < line.size(); ++i) {
      const std::array<double, 2> p{a.to_x(line[i - 1][0]), a.to_y(line[i - 1][1])}, q{a.to_x(line[i][0]), a.to_y(line[i][1])};
      const std::optional<std::array<double, 2>> t = clipped(p, q, view);
      if (!t) {
        open = false;
        continue;
      }
      const auto at = [&](double f) { return std::array<double, 2>{p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f}; };
      if (!open || (*t)[0] > 0) {
        const std::array<double, 2> from = at((*t)[0]);
        cairo_move_to(cr, from[0], from[1]);
      }
      const std::array<double, 2> to = at((*t)[1]);
      cairo_line_to(cr, to[0], to[1]);
      open = (*t)[1] >= 1;
      shown = shown || clipped(p, q, {a.x, a.y, a.w, a.h}).has_value();
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  return shown;
}

// The linear unit a projected CRS's well-known text names last ("metre" as m).
std::string crs_unit(const Crs& crs) {
  const std::size_t at = crs.wkt.rfind("UNIT[\"");
  if (at == std::string::npos) return "";
  const std::size_t from = at + 6, to = crs.wkt.find('"', from);
  const std::string name = crs.wkt.substr(from, to - from);
  if (name == "metre" || name == "meter") return "m";
  if (name == "foot") return "ft";
  if (name == "US survey foot") return "US ft";
  return name;
}

// The axes' labels and tick texts for the CRS: longitude and latitude with degrees east
// and north in a geographic CRS, easting and northing with the CRS's unit in a
// projected one; the user's labels first.
AxisText axis_text(const MapRequest& q, const Crs& crs, double f) {
  AxisText t;
  t.font = f;
  t.tick_spacing = 0;  // a map's ticks as many as fit
  if (crs.geographic) {
    t.x_label = "longitude";
    t.y_label = "latitude";
    t.x_hemisphere = {"\u00b0E", "\u00b0W"};
    t.y_hemisphere = {"\u00b0N", "\u00b0S"};
  } else {
    const std::string unit = crs_unit(crs);
    t.x_label = "easting" + (unit.empty() ? "" : " (" + unit + ")");
    t.y_label = "northing" + (unit.empty() ? "" : " (" + unit + ")");
  }
  t.x_label += q.swap ? " (AF)" : " (AL)";
  t.y_label += q.swap ? " (AL)" : " (AF)";
  if (q.figure.xlabel) t.x_label = *q.figure.xlabel;
  if (q.figure.ylabel) t.y_label = *q.figure.ylabel;
  return t;
}

// The line under the title: the value shown and the count of lines.
std::string subtitle(const MapData& d, const MapLayout& m) {
  return std::string(value_name(d.value)) + " of " + std::to_string(d.lines) + (d.lines == 1 ? " line" : " lines") +
         (m.grid ? ", on a regular grid" : "") + (d.parameters.empty() ? "" : "; " + d.parameters);
}

// The title's and subtitle's lines fitted to the page above the area, from the top.
struct Titles {
  double x;
  std::optional<FittedText> title, subtitle;
  double title_y, subtitle_y, bottom;  // the top of each, and the foot of the last
};

Titles titles(cairo_t* cr, const std::string& title, const std::optional<std::string>& sub, double W, double f) {
  Titles t{std::round(80 * f / kFont), std::nullopt, std::nullopt, 0, 0, 0};  // at the layout's left margin
  double y = f * 16 / 12;
  if (!title.empty()) {
    t.title = fit_text(cr, title, W - t.x - f, f * 1.5, true);
    t.title_y = y;
    y += t.title->height() + f * 0.3;
  }
  if (sub) {
    t.subtitle = fit_text(cr, *sub, W - t.x - f, f);
    t.subtitle_y = y;
    y += t.subtitle->height();
  }
  t.bottom = y;
  return t;
}

// The picture around the sites: axes, title, subtitle, colour bar and legend.
void draw_frame(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, const std::string& title,
                const AxisText& axes, const FigureStyle& fig, const BarText& bar_text,
                const std::vector<LegendEntry>& entries, const Graticule* graticule = nullptr) {
  const double W = map_width(fig), f = font_of(fig);
  if (graticule) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, m.area.x, m.area.y, m.area.w, m.area.h);
    cairo_stroke(cr);
    draw_graticule_labels(cr, m.area, *graticule, f);
  } else {
    draw_axes(cr, m.area, axes);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  const Titles t = titles(cr, title, fig.subtitle ? std::optional<std::string>(subtitle(d, m)) : std::nullopt, W, f);
  if (t.title) draw_fitted_text(cr, t.x, t.title_y, *t.title, Align::start, true);
  if (t.subtitle) draw_fitted_text(cr, t.x, t.subtitle_y, *t.subtitle, Align::start);
  draw_colour_legend(cr, d, m.bar, scale, bar_text, fig.legend ? entries : std::vector<LegendEntry>{}, W, f, t.bottom);
}

// The layout of a projected map: its units alike, over the projected cells or sites,
// the area low enough under the title (whose foot is `text_bottom`) for labels above it.
MapLayout projected_layout(const ProjectedSites& p, FigureStyle laid, double text_bottom) {
  MapLayout m = map_layout_of(p.xr, p.yr, 1, laid);
  const double f = font_of(laid), band = graticule_band(f);
  if (text_bottom > 0 && m.area.y - band < text_bottom) {
    laid.header += std::ceil(text_bottom - (m.area.y - band));
    m = map_layout_of(p.xr, p.yr, 1, laid);
  }
  if (!p.grid && !p.data.x.empty()) m.radius = dot_radius(p.data, m.area);
  return m;
}

// The title asked for, or the file's name, with the run's parameters where no subtitle
// shows them.
std::string map_title(const MapRequest& q, const MapData& d) {
  const bool in_title = !q.figure.subtitle && !d.parameters.empty();
  return q.title.value_or(base_name(q.result_file) + (in_title ? " (" + d.parameters + ")" : ""));
}

// The colour bar's label and note as the request asks for them.
BarText bar_text(const MapRequest& q, const MapData& d) {
  return {q.colour_label.value_or(default_colour_label(d.value)), q.colour_label_above, q.scale_note};
}

// A projected map's graticule, its labels placed clear of the title's lines, of the
// colour bar and legend (moved right of the labels at the right edge where the page has
// room) and within the page.
Graticule placed_graticule(const std::string& to, MapLayout& m, const MapRequest& q, double text_bottom) {
  const FigureStyle& fig = q.figure;
  const double W = map_width(fig), H = map_height(fig), f = font_of(fig);
  const PlotArea& a = m.area;
  // Within a tenth of a pixel (or of a point) of the true lines.
  const double tolerance = 0.1 * std::min(1.0, 72 / fig.dpi) * (a.xr.hi - a.xr.lo) / a.w;
  Graticule g = graticule(to, a, q.graticule, f, tolerance);
  const double right = std::ceil(a.x + a.w + label_offset(f) + widest_label(g, Edge::right, f) + f * 1.3);
  if (right > m.bar.x && right + m.bar.w + f * 4 <= W) m.bar.x = right;
  place_graticule_labels(g, a, f, {0, 0, W, H}, {{0, 0, W, text_bottom}, {m.bar.x - f, 0, W - (m.bar.x - f), H}});
  return g;
}

// Notes the picture cannot show (its legend off) go to standard error.
void warn_unshown(const std::string& file, const std::vector<LegendEntry>& entries) {
  for (const LegendEntry& e : entries)
    if (e.kind == LegendEntry::note && e.warned) warn(file, e.text);
}

}  // namespace

std::string default_colour_label(MapValue v) {
  switch (v) {
    case MapValue::B: return "B, return level";
    case MapValue::BL: return "BL, return level (lower curve)";
    case MapValue::BR: return "BR, return level (upper curve)";
    case MapValue::spread: return "BR - BL, spread of the return level";
    case MapValue::T: return "T, return period";
  }
  return "";
}

void draw_map(const MapRequest& request) {
  checked_drawing_format(request.output);
  const Crs crs = resolve_crs(request.crs.value_or(kDefaultCrs));
  std::vector<Polyline> overlay = request.overlay ? read_overlay(*request.overlay, crs) : std::vector<Polyline>{};
  std::vector<std::uint32_t> line_numbers;
  MapData read = read_map_data(request.result_file, request.value, request.swap, &line_numbers);
  if (const std::optional<LineKinds> kinds = line_kinds_of(io::platform(), request.result_file, request.kinds))
    apply_line_kinds(read, *kinds, line_numbers, request.swap);
  std::optional<ProjectedSites> projected;
  if (request.projection) {
    projected = project_sites(read, request.style, crs.given, *request.projection);
    project_unwritten(read, projected->data, crs.given, *request.projection);
  }
  const MapData& d = projected ? projected->data : read;
  const long outside = projected ? projected->outside : 0;
  ColourScale scale = colour_scale(d, request.scale, request.result_file, request.cmap);
  scale.aggregate = request.aggregate;
  const FigureStyle& fig = request.figure;
  const double W = map_width(fig), H = map_height(fig), f = font_of(fig);
  const std::string title = map_title(request, d);
  const FigureStyle laid = titled_figure(request, d);
  double text_bottom = 0;  // of the title and subtitle (of a projected map's, whose layout has no grid)
  if (!title.empty() || fig.subtitle) {
    const ScratchContext scratch;
    const MapLayout plain{{}, std::nullopt, {}, 0};
    text_bottom = titles(scratch.cr, title, fig.subtitle ? std::optional<std::string>(subtitle(d, plain)) : std::nullopt, W, f).bottom;
  }
  MapLayout m = projected ? projected_layout(*projected, laid, text_bottom)
                          : map_layout(d, request.style, aspect_ratio(d, request.aspect, crs.geographic), laid);
  const PlotArea& a = m.area;
  Graticule lines;
  if (projected) {
    lines = placed_graticule(*request.projection, m, request, text_bottom);
    // The overlay's segments split as straight lines in the sites' CRS to a tenth of a pixel.
    overlay = project_lines(overlay, crs.given, *request.projection, 0.1 * std::min(1.0, 72 / fig.dpi) * (a.xr.hi - a.xr.lo) / a.w);
  }
  std::vector<Polyline> graticule_paths;
  for (const GraticuleLine& l : lines.lines) graticule_paths.insert(graticule_paths.end(), l.parts.begin(), l.parts.end());
  const AxisText axes = axis_text(request, crs, f);

  bool overlay_shown = false;
  SitesDrawn drawn;
  render(request.output, Page{W, H, fig.dpi, fig.physical}, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawn = projected && projected->grid ? draw_projected_cells(cr, *projected, a, scale, fig.dpi / 72)
                                            : draw_sites(cr, d, m, scale, fig.dpi / 72);
    draw_kind_marks(cr, d, m);
    draw_overlay(cr, graticule_paths, a, kGraticuleColour, kGraticuleWidth * f / kFont);
    overlay_shown = draw_overlay(cr, overlay, a, request.overlay_colour, request.overlay_width);
    draw_frame(cr, d, m, scale, title, axes, fig, bar_text(request, d),
               legend_entries(d, drawn, scale.aggregate, request, overlay_shown, outside), projected ? &lines : nullptr);
  });
  if (!fig.legend) warn_unshown(request.result_file, legend_entries(d, drawn, scale.aggregate, request, overlay_shown, outside));
}

AxisText map_axis_text(const MapRequest& q, const Crs& crs) { return axis_text(q, crs, font_of(q.figure)); }

FigureStyle titled_figure(const MapRequest& q, const MapData& d) {
  // The title's lines, measured in the picture's font, decide the room above the area.
  FigureStyle laid = q.figure;
  const double f = font_of(q.figure);
  const std::string title = map_title(q, d);
  const ScratchContext scratch;
  const FittedText t = fit_text(scratch.cr, title, map_width(q.figure) - f - std::round(80 * f / kFont), f * 1.5, true);
  laid.header = title.empty() ? -f * 1.5 : t.height() - t.line_height;
  return laid;
}

void draw_map_frame(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, const MapRequest& q,
                    const Crs& crs, const SitesDrawn& drawn) {
  draw_frame(cr, d, m, scale, map_title(q, d), axis_text(q, crs, font_of(q.figure)), q.figure, bar_text(q, d),
             legend_entries(d, drawn, scale.aggregate, q, false));
}

void draw_legend(cairo_t* cr, const MapData& d, const Box& bar, const ColourScale& s, const MapRequest& q,
                 std::size_t repeated) {
  // The legend of tiles at every zoom: those of low zooms show pixels of several sites.
  const SitesDrawn tiles{repeated, d.x.size() > 1 ? 1u : 0u, false};
  draw_colour_legend(cr, d, bar, s, bar_text(q, d), legend_entries(d, tiles, s.aggregate, q, false), map_width(q.figure),
                     font_of(q.figure), 0);
}

}  // namespace plot
