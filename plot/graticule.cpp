#include "plot/graticule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "plot/map_projection.h"
#include "plot/text_fit.h"

namespace plot {
namespace {

constexpr const char* kDegrees = "EPSG:4326";
constexpr int kFrameSamples = 40;  // a side of the lattice over the area sampled for its degrees
constexpr int kEdgeSamples = 600;  // points along each edge of the frame taken back to degrees
constexpr int kLineSeeds = 16;     // points along each line before it is split to the tolerance
constexpr int kMostLines = 200;    // of a family, for the finest step tried
constexpr double kTick = 5;        // points at 12-point text
constexpr double kGap = 0.3;       // ems between a label and other text at least
constexpr std::array<Edge, 4> kEdges{Edge::bottom, Edge::left, Edge::top, Edge::right};

// An edge of the frame taken back to degrees: each sample's place along it, and its
// longitude and latitude (NaN where it has none).
struct EdgeDegrees {
  Edge edge;
  std::vector<double> at, lon, lat;
};

// What the area shows: the longitudes and latitudes of its points, and its edges.
struct Shown {
  Range lon, lat;
  std::array<EdgeDegrees, 4> edges;
};

bool along_x(Edge e) { return e == Edge::bottom || e == Edge::top; }

// The point of the edge at u (0 to 1) along it, in picture coordinates.
std::array<double, 2> edge_point(const PlotArea& a, Edge e, double u) {
  switch (e) {
    case Edge::bottom: return {a.x + a.w * u, a.y + a.h};
    case Edge::top: return {a.x + a.w * u, a.y};
    case Edge::left: return {a.x, a.y + a.h * u};
    case Edge::right: return {a.x + a.w, a.y + a.h * u};
  }
  return {a.x, a.y};
}

// A lattice of the area's points and its edges taken back to degrees in one batch;
// nothing when none of them has a place on the earth.
std::optional<Shown> degrees_shown(const std::string& to, const PlotArea& a) {
  std::vector<double> x, y;
  const auto add = [&](std::array<double, 2> p) {
    x.push_back(a.xr.lo + (p[0] - a.x) / a.w * (a.xr.hi - a.xr.lo));
    y.push_back(a.yr.lo + (a.y + a.h - p[1]) / a.h * (a.yr.hi - a.yr.lo));
  };
  for (int i = 0; i <= kFrameSamples; ++i)
    for (int j = 0; j <= kFrameSamples; ++j) add({a.x + a.w * i / kFrameSamples, a.y + a.h * j / kFrameSamples});
  const std::size_t lattice = x.size();
  for (Edge e : kEdges)
    for (int s = 0; s <= kEdgeSamples; ++s) add(edge_point(a, e, static_cast<double>(s) / kEdgeSamples));
  transform_points(to, kDegrees, x, y);
  constexpr double inf = std::numeric_limits<double>::infinity();
  Shown shown{{inf, -inf}, {inf, -inf}, {}};
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!std::isnan(x[i]))
      shown.lon = {std::min(shown.lon.lo, x[i]), std::max(shown.lon.hi, x[i])},
      shown.lat = {std::min(shown.lat.lo, y[i]), std::max(shown.lat.hi, y[i])};
  if (!(shown.lon.lo <= shown.lon.hi)) return std::nullopt;
  std::size_t k = lattice;
  for (std::size_t n = 0; n < kEdges.size(); ++n) {
    EdgeDegrees& e = shown.edges[n];
    e.edge = kEdges[n];
    for (int s = 0; s <= kEdgeSamples; ++s, ++k) {
      const std::array<double, 2> p = edge_point(a, e.edge, static_cast<double>(s) / kEdgeSamples);
      e.at.push_back(along_x(e.edge) ? p[0] : p[1]);
      e.lon.push_back(x[k]);
      e.lat.push_back(y[k]);
    }
  }
  return shown;
}

// A round step giving about five lines over the wider of the ranges.
double round_step(const Shown& s) {
  const double span = std::max(s.lon.hi - s.lon.lo, s.lat.hi - s.lat.lo);
  const std::vector<double> t = linear_ticks({0, span}, 5);
  return t.size() >= 2 ? t[1] - t[0] : std::max(span, 1e-3);
}

// The multiples of step over the range, widened by a step and kept within [lo, hi];
// of a whole circle's meridians, -180 and not 180 as well.
std::vector<double> multiples(Range r, double step, double lo, double hi) {
  std::vector<double> v;
  const double first = std::max(lo, std::floor(r.lo / step) * step), last = std::min(hi, std::ceil(r.hi / step) * step);
  for (double k = std::round(first / step); k * step <= last + step * 1e-9; ++k) v.push_back(k * step);
  if (lo == -180 && v.size() >= 2 && v.front() <= -180 && v.back() >= 180) v.pop_back();
  return v;
}

// Where the meridian (or parallel) at v meets the edge: between two samples on either
// side of it, not across the antimeridian.
void crossings_at(const EdgeDegrees& e, double v, bool meridian, std::vector<EdgeCrossing>& out) {
  const std::vector<double>& d = meridian ? e.lon : e.lat;
  for (std::size_t i = 1; i < d.size(); ++i) {
    const double p = d[i - 1] - v, q = d[i] - v;
    if (std::isnan(p) || std::isnan(q) || std::fabs(q - p) > 180 || (p <= 0) == (q <= 0)) continue;
    out.push_back({v, meridian, e.edge, e.at[i - 1] + (e.at[i] - e.at[i - 1]) * p / (p - q)});
  }
}

// The extent of a label along its edge, and the room it leaves to the next: as an axis's
// tick labels, an em across, half a line and half an em up.
std::array<double, 2> extent_and_gap(cairo_t* cr, const EdgeCrossing& c, double font) {
  if (along_x(c.edge)) return {text_width(cr, graticule_text(c)), font};
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return {fe.height, fe.height / 2 + font * 0.5};
}

// Whether the labels of the crossings of one edge leave their room between neighbours.
bool labels_apart(cairo_t* cr, std::vector<EdgeCrossing> on, double font) {
  std::sort(on.begin(), on.end(), [](const EdgeCrossing& a, const EdgeCrossing& b) { return a.at < b.at; });
  for (std::size_t i = 1; i < on.size(); ++i) {
    const std::array<double, 2> e0 = extent_and_gap(cr, on[i - 1], font), e1 = extent_and_gap(cr, on[i], font);
    if (on[i].at - on[i - 1].at < (e0[0] + e1[0]) / 2 + e1[1]) return false;
  }
  return true;
}

// The finest round step (1, 2, 2.5 or 5 times a power of ten, at most 90) at which an
// edge the family's lines meet often (half as often as the most met one, or more) has
// room for all their labels: as an axis's ticks, where a conic's converging meridians
// crowd the other edge, which then labels fewer. 0 when no line of the family meets
// the frame at any step.
double finest_step(cairo_t* cr, const Shown& s, bool meridian, double font) {
  const Range r = meridian ? s.lon : s.lat;
  const double lo = meridian ? -180 : -90, hi = -lo;
  double p = std::pow(10.0, std::floor(std::log10(std::max(r.hi - r.lo, 1e-6) / kMostLines)));
  for (int decade = 0; decade < 9; ++decade, p *= 10)
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = std::min(m * p, 90.0);
      const std::vector<double> values = multiples(r, step, lo, hi);
      if (values.size() > kMostLines) continue;
      std::array<std::vector<EdgeCrossing>, 4> on;
      std::size_t most = 0;
      for (std::size_t e = 0; e < on.size(); ++e) {
        for (double v : values) crossings_at(s.edges[e], v, meridian, on[e]);
        most = std::max(most, on[e].size());
      }
      if (most == 0 && step < 90) continue;
      if (most <= 1 || step >= 90) return most == 0 ? 0 : step;
      for (const std::vector<EdgeCrossing>& edge : on)
        if (edge.size() >= std::max<std::size_t>(2, (most + 1) / 2) && labels_apart(cr, edge, font)) return step;
    }
  return 90;
}

// The line of constant longitude (or latitude) v over the span of the other, as points
// in degrees to be split to the tolerance.
Polyline seeded_line(double v, bool meridian, Range span) {
  Polyline l;
  for (int i = 0; i <= kLineSeeds; ++i) {
    const double u = span.lo + (span.hi - span.lo) * i / kLineSeeds;
    l.push_back(meridian ? std::array<double, 2>{v, u} : std::array<double, 2>{u, v});
  }
  return l;
}

// The box of the label beside the tick at its crossing, outside the frame.
Box label_box(const EdgeCrossing& c, const PlotArea& a, double width, double height, double off) {
  switch (c.edge) {
    case Edge::bottom: return {c.at - width / 2, a.y + a.h + off, width, height};
    case Edge::top: return {c.at - width / 2, a.y - off - height, width, height};
    case Edge::left: return {a.x - off - width, c.at - height / 2, width, height};
    case Edge::right: return {a.x + a.w + off, c.at - height / 2, width, height};
  }
  return {};
}

// Whether the boxes lie at least `gap` apart on one axis.
bool apart(const Box& p, const Box& q, double gap) {
  return p.x + p.w + gap <= q.x || q.x + q.w + gap <= p.x || p.y + p.h + gap <= q.y || q.y + q.h + gap <= p.y;
}

bool within(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;
}

// The edge each family's lines meet most often (the first of equals).
std::array<Edge, 2> main_edges(const std::vector<EdgeCrossing>& crossings) {
  std::array<std::array<int, 4>, 2> count{};
  for (const EdgeCrossing& c : crossings) ++count[c.meridian ? 0 : 1][static_cast<std::size_t>(c.edge)];
  std::array<Edge, 2> e{};
  for (std::size_t f = 0; f < 2; ++f)
    e[f] = static_cast<Edge>(std::max_element(count[f].begin(), count[f].end()) - count[f].begin());
  return e;
}

}  // namespace

double label_offset(double font) { return (kTick + 3) * font / 12; }

double graticule_band(double font) {
  const ScratchContext scratch;
  use_font(scratch.cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(scratch.cr, &fe);
  return label_offset(font) + fe.ascent + fe.descent + kGap * font;
}

std::string graticule_text(const EdgeCrossing& c) {
  return with_hemisphere({c.degrees}, c.meridian ? std::array<std::string, 2>{"\u00b0E", "\u00b0W"}
                                                 : std::array<std::string, 2>{"\u00b0N", "\u00b0S"})[0];
}

Graticule graticule(const std::string& to, const PlotArea& a, double step, double font, double tolerance) {
  const std::optional<Shown> shown = degrees_shown(to, a);
  if (!shown) return {};
  double lon_step = step, lat_step = step;
  if (!(step > 0)) {
    const ScratchContext scratch;
    use_font(scratch.cr, font);
    lon_step = finest_step(scratch.cr, *shown, true, font);
    lat_step = finest_step(scratch.cr, *shown, false, font);
    if (!(lon_step > 0)) lon_step = lat_step;
    if (!(lat_step > 0)) lat_step = lon_step;
    if (!(lon_step > 0)) lon_step = lat_step = round_step(*shown);
  }
  const std::vector<double> lons = multiples(shown->lon, lon_step, -180, 180), lats = multiples(shown->lat, lat_step, -90, 90);
  const Range lat_span{std::max(-90.0, shown->lat.lo - lat_step), std::min(90.0, shown->lat.hi + lat_step)};
  const Range lon_span{std::max(-180.0, shown->lon.lo - lon_step), std::min(180.0, shown->lon.hi + lon_step)};
  Graticule g;
  std::vector<Polyline> seeds;
  for (double lon : lons) seeds.push_back(seeded_line(lon, true, lat_span)), g.lines.push_back({lon, true, {}});
  for (double lat : lats) seeds.push_back(seeded_line(lat, false, lon_span)), g.lines.push_back({lat, false, {}});
  std::vector<std::vector<Polyline>> parts = project_each_line(seeds, kDegrees, to, tolerance);
  for (std::size_t i = 0; i < g.lines.size(); ++i) g.lines[i].parts = std::move(parts[i]);
  for (const EdgeDegrees& e : shown->edges) {
    for (double lon : lons) crossings_at(e, lon, true, g.crossings);
    for (double lat : lats) crossings_at(e, lat, false, g.crossings);
  }
  return g;
}

double widest_label(const Graticule& g, Edge edge, double font) {
  const ScratchContext scratch;
  use_font(scratch.cr, font);
  double widest = 0;
  for (const EdgeCrossing& c : g.crossings)
    if (c.edge == edge) widest = std::max(widest, text_width(scratch.cr, graticule_text(c)));
  return widest;
}

void place_graticule_labels(Graticule& g, const PlotArea& a, double font, const Box& page, const std::vector<Box>& avoid) {
  const ScratchContext scratch;
  use_font(scratch.cr, font);
  cairo_font_extents_t fe;
  cairo_font_extents(scratch.cr, &fe);
  const double off = label_offset(font), gap = font * kGap;
  // Each family's labels on the edge its lines meet most first, then the others.
  const std::array<Edge, 2> main = main_edges(g.crossings);
  std::vector<EdgeCrossing> order = g.crossings;
  std::stable_sort(order.begin(), order.end(), [&](const EdgeCrossing& p, const EdgeCrossing& q) {
    const bool pm = p.edge == main[p.meridian ? 0 : 1], qm = q.edge == main[q.meridian ? 0 : 1];
    return pm != qm ? pm : p.edge < q.edge;
  });
  g.labels.clear();
  for (const EdgeCrossing& c : order) {
    const std::string text = graticule_text(c);
    const Box box = label_box(c, a, text_width(scratch.cr, text), fe.ascent + fe.descent, off);
    if (!within(box, page)) continue;
    const auto clear = [&](const Box& other) { return apart(box, other, gap); };
    if (!std::all_of(avoid.begin(), avoid.end(), clear)) continue;
    if (!std::all_of(g.labels.begin(), g.labels.end(), [&](const GraticuleLabel& l) { return clear(l.box); })) continue;
    g.labels.push_back({c, text, box});
  }
}

void draw_graticule_labels(cairo_t* cr, const PlotArea& a, const Graticule& g, double font) {
  const double tick = kTick * font / 12;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.0);
  use_font(cr, font);
  for (const GraticuleLabel& l : g.labels) {
    const EdgeCrossing& c = l.crossing;
    const std::array<double, 2> from = along_x(c.edge) ? std::array<double, 2>{c.at, c.edge == Edge::top ? a.y : a.y + a.h}
                                                       : std::array<double, 2>{c.edge == Edge::left ? a.x : a.x + a.w, c.at};
    const double dx = c.edge == Edge::left ? -tick : c.edge == Edge::right ? tick : 0;
    const double dy = c.edge == Edge::top ? -tick : c.edge == Edge::bottom ? tick : 0;
    cairo_move_to(cr, from[0], from[1]);
    cairo_line_to(cr, from[0] + dx, from[1] + dy);
    cairo_stroke(cr);
    draw_text(cr, l.box.x, l.box.y, l.text, Align::start, Align::start);
  }
  cairo_restore(cr);
}

}  // namespace plot
