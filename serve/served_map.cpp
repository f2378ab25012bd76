#include "serve/served_map.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>

#include "plot/map_sites.h"
#include "plot/path_parts.h"
#include "plot/repeated_sites.h"
#include "serve/stop_signals.h"
#include "plot/site_spacing.h"

namespace plot::serve {
namespace {

constexpr double kMaxZoomCell = 64;   // pixels of a cell, or of the sites' spacing, at the deepest zoom
constexpr int kZoomLimit = 30;
constexpr double kMinPick = 4;        // pixels around a dot that still pick it

// A pointer within this part of a step of a cell boundary is on it: the boundary's
// decimal text comes as the nearest double, off by far less.
constexpr double kOnBoundary = 1e-9;

// The cell of a grid axis (its first centre and step the decimals of the file) that the
// coordinate lies in: cell k from its lower boundary up to its upper one, a boundary to
// the cell above it, the grid's outer edges to its edge cells; -1 beyond them.
int cell_at(const GridAxis& g, double v) {
  const double t = (v - g.first()) / g.step() + 0.5;
  if (!(t >= -kOnBoundary && t <= g.cells + kOnBoundary)) return -1;
  return std::clamp(static_cast<int>(std::floor(t + kOnBoundary)), 0, g.cells - 1);
}

// The area of a picture of the map showing the rectangle.
PlotArea area_of(double x, double y, double w, double h, const Rect& r) { return {x, y, w, h, {r.x0, r.x1}, {r.y0, r.y1}}; }

// The cells of a grid axis that overlap [lo, hi]: first and last, last < first when none.
std::pair<int, int> cells_over(const GridAxis& g, double lo, double hi) {
  auto cell = [&](double v) { return std::clamp(std::floor((v - g.first()) / g.step() + 0.5), -1.0, static_cast<double>(g.cells)); };
  return {static_cast<int>(std::max(0.0, cell(lo))), static_cast<int>(std::min(g.cells - 1.0, cell(hi)))};
}

// The chosen sites of the map, as a map of their own (an area that shows every site
// draws the map itself, without a copy).
MapData subset(const MapData& d, const std::vector<std::uint32_t>& sites) {
  MapData s;
  s.program = d.program, s.value = d.value;
  s.x.reserve(sites.size()), s.y.reserve(sites.size()), s.v.reserve(sites.size()), s.cls.reserve(sites.size());
  for (std::uint32_t i : sites) s.x.push_back(d.x[i]), s.y.push_back(d.y[i]), s.v.push_back(d.v[i]), s.cls.push_back(d.cls[i]);
  return s;
}

// What the map's pictures show of the served file, as `gst-plot map` would be asked.
MapRequest figure_of(const ServeRequest& q) {
  MapRequest m;
  m.result_file = q.result_file;
  m.value = q.value;
  m.swap = q.swap;
  m.scale = q.scale;
  m.crs = q.crs;
  m.colour_label = q.colour_label;
  return m;
}

// Where the map lies at zoom 0: the layout's area fitted into one tile.
World world_of(const MapLayout& layout, double x_per_y) {
  const Range xr = layout.area.xr, yr = layout.area.yr;
  const double k = kTileSize / std::max((xr.hi - xr.lo) * x_per_y, yr.hi - yr.lo);
  return {xr.lo, yr.hi, k * x_per_y, k, {xr.lo, xr.hi, yr.lo, yr.hi}};
}

// Scattered sites' typical spacing at zoom 0, in pixels (0 on a grid).
double zoom0_spacing(const MapData& d, const MapLayout& layout, const World& world) {
  if (layout.grid || d.x.empty()) return 0;
  std::vector<double> px(d.x.size()), py(d.y.size());
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = d.x[i] * world.sx, py[i] = d.y[i] * world.sy;
  return median_spacing(px, py);
}

// The deepest zoom: where a cell, or the scattered sites' spacing, is about kMaxZoomCell
// pixels.
int deepest_zoom(const MapLayout& layout, const World& world, double spacing0) {
  const double cell = layout.grid ? std::min(layout.grid->x.step() * world.sx, layout.grid->y.step() * world.sy) : spacing0;
  return cell > 0 ? std::clamp(static_cast<int>(std::ceil(std::log2(kMaxZoomCell / cell))), 2, kZoomLimit) : 2;
}

// The scale with the request's aggregate.
ColourScale aggregating(ColourScale s, Aggregate a) {
  s.aggregate = a;
  return s;
}

}  // namespace

ServedMap::ServedMap(const ServeRequest& request)
    : lines_(),
      figure_(figure_of(request)),
      crs_(resolve_crs(request.crs.value_or(kDefaultCrs))),
      d_(read_map_data(request.result_file, request.value, request.swap, &lines_)),
      scale_(aggregating(colour_scale(d_, request.scale, request.result_file), request.aggregate)),
      x_per_y_(aspect_ratio(d_, AspectChoice::automatic, crs_.geographic)),
      layout_(map_layout_without_dots(d_, MapStyle::automatic, x_per_y_)),
      world_(world_of(layout_, x_per_y_)),
      spacing0_(zoom0_spacing(d_, layout_, world_)),
      max_zoom_(deepest_zoom(layout_, world_, spacing0_)),
      whole_tile_(std::async(std::launch::async, io::run_on(io::platform(), [this] {
                               block_stop_signals();  // the server's own thread takes them once it runs
                               return draw_tile(0, 0, 0);
                             })).share()),
      repeated_(std::async(std::launch::async, [this] {
                  block_stop_signals();
                  return repeated_sites(d_.x, d_.y);
                }).share()),
      text_(io::platform(), request.result_file),
      index_(d_.x, d_.y),
      title_(base_name(request.result_file)),
      swap_(request.swap) {}

SitesDrawn ServedMap::draw_area_sites(cairo_t* cr, const PlotArea& a, bool every_site) const {
  SitesDrawn drawn;
  const double ux = (a.xr.hi - a.xr.lo) / a.w, uy = (a.yr.hi - a.yr.lo) / a.h;  // data units per pixel
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  if (const auto& g = layout_.grid) {
    // The grid's cells in the area, as a grid of their own drawn where they lie.
    // Plain variables, not structured bindings: the lambda below captures them.
    const std::pair<int, int> cols = cells_over(g->x, a.xr.lo, a.xr.hi), rows = cells_over(g->y, a.yr.lo, a.yr.hi);
    const int c0 = cols.first, c1 = cols.second, r0 = rows.first, r1 = rows.second;
    if (c0 <= c1 && r0 <= r1) {
      const SiteGrid sub{g->x.part(c0, c1 - c0 + 1), g->y.part(r0, r1 - r0 + 1)};
      const Rect cells{sub.x.first() - sub.x.step() / 2, sub.x.first() + (sub.x.cells - 0.5) * sub.x.step(),
                       sub.y.first() - sub.y.step() / 2, sub.y.first() + (sub.y.cells - 0.5) * sub.y.step()};
      const bool all = every_site || (c0 == 0 && r0 == 0 && c1 == g->x.cells - 1 && r1 == g->y.cells - 1);
      std::optional<MapData> part;
      if (!all) {
        std::vector<std::uint32_t> sites = index_.in(cells);
        std::erase_if(sites, [&](std::uint32_t i) {
          const int c = g->x.index(d_.x[i]), r = g->y.index(d_.y[i]);
          return c < c0 || c > c1 || r < r0 || r > r1;
        });
        part = subset(d_, sites);
      }
      const double left = a.to_x(cells.x0), top = a.to_y(cells.y1);
      const PlotArea sub_area = area_of(left, top, a.to_x(cells.x1) - left, a.to_y(cells.y0) - top, cells);
      // Both lvalues: `all ? d_ : subset(...)` would be a prvalue, a copy of the whole map.
      drawn = draw_sites(cr, part ? *part : d_, {sub_area, sub, layout_.bar, 0}, scale_, 1, RepeatCount::skip);
    }
  } else {
    // Dots sized for the area's scale, and every site whose dot reaches into it.
    const double r = dot_radius(spacing0_ / (ux * world_.sx));
    const Rect reach{a.xr.lo - r * ux, a.xr.hi + r * ux, a.yr.lo - r * uy, a.yr.hi + r * uy};
    const Rect& e = world_.extent;
    const bool all = every_site || (reach.x0 <= e.x0 && reach.x1 >= e.x1 && reach.y0 <= e.y0 && reach.y1 >= e.y1);
    std::optional<MapData> part;
    if (!all) part = subset(d_, index_.in(reach));
    drawn = draw_sites(cr, part ? *part : d_, {a, std::nullopt, layout_.bar, r}, scale_, 1, RepeatCount::skip);
  }
  cairo_restore(cr);
  return drawn;
}

std::string ServedMap::tile(int z, int tx, int ty) const {
  assert(z >= 0 && z <= max_zoom_ && tx >= 0 && ty >= 0 && tx < (1 << z) && ty < (1 << z));
  return z == 0 ? whole_tile_.get() : draw_tile(z, tx, ty);
}

std::string ServedMap::draw_tile(int z, int tx, int ty) const {
  const double span = kTileSize / std::ldexp(1.0, z);  // pixels of zoom 0 the tile covers
  const Rect r{world_.x0 + tx * span / world_.sx, world_.x0 + (tx + 1) * span / world_.sx,
               world_.y1 - (ty + 1) * span / world_.sy, world_.y1 - ty * span / world_.sy};
  return render_bytes(Format::png, kTileSize, kTileSize, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw_area_sites(cr, area_of(0, 0, kTileSize, kTileSize, r), z == 0);
  });
}

AxisText ServedMap::axis_text() const { return map_axis_text(figure_, crs_); }

std::string ServedMap::view(Format format, const Rect& r) const {
  MapLayout m = map_layout_of({r.x0, r.x1}, {r.y0, r.y1}, x_per_y_, titled_figure(figure_, d_));
  m.grid = layout_.grid;
  return render_bytes(format, kMapWidth, kMapHeight, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const SitesDrawn drawn = draw_area_sites(cr, m.area);
    draw_map_frame(cr, d_, m, scale_, figure_, crs_, SitesDrawn{repeated(), drawn.crowded, drawn.repeats_aggregated});
  });
}

std::string ServedMap::legend() const {
  const Box& bar = layout_.bar;
  const double left = bar.x - 18, top = bar.y - 30;
  const int w = static_cast<int>(kMapWidth - left), h = static_cast<int>(bar.h + 30 + 140);
  return render_bytes(Format::png, w, h, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, -left, -top);
    draw_legend(cr, d_, bar, scale_, figure_, repeated());
  });
}

long ServedMap::site_at(double x, double y, int z) const {
  if (const auto& grid = layout_.grid) {
    // The site of the cell under the pointer (the later of two in one cell).
    const int c = cell_at(grid->x, x), r = cell_at(grid->y, y);
    if (c < 0 || r < 0) return -1;
    return index_.nearest(grid->x.centre(c), grid->y.centre(r), grid->x.step() / 2, grid->y.step() / 2);
  }
  const double zoom = std::ldexp(1.0, z), pick = std::max(kMinPick, dot_radius(spacing0_ * zoom));
  return index_.nearest(x, y, pick / (world_.sx * zoom), pick / (world_.sy * zoom));
}

PixelSites ServedMap::pixel_at(double x, double y, int z) const {
  const double zoom = std::ldexp(1.0, z), sx = world_.sx * zoom, sy = world_.sy * zoom;
  // The pixel of zoom z's picture of the whole map, (0, 0) at the map's top left.
  const double px = std::floor((x - world_.x0) * sx), py = std::floor((world_.y1 - y) * sy);
  PixelSites sites;
  if (const auto& g = layout_.grid) {
    if (g->x.step() * sx >= 1 && g->y.step() * sy >= 1) {
      // Cells of a pixel or more: the pixel shows the cell the pointer is in.
      if (const long i = site_at(x, y, z); i >= 0) sites.add(d_.cls[static_cast<std::size_t>(i)], d_.v[static_cast<std::size_t>(i)]);
      return sites;
    }
    // As draw_area_sites lays the grid: cell edges at the cells' own range.
    const double left = (g->x.first() - g->x.step() / 2 - world_.x0) * sx;
    const double top = (world_.y1 - (g->y.first() + (g->y.cells - 0.5) * g->y.step())) * sy;
    const std::pair<int, int> cols = cells_of_pixel(left - px, g->x.step() * sx, g->x.cells, 0);
    const std::pair<int, int> rows = cells_of_pixel(top - py, g->y.step() * sy, g->y.cells, 0);  // row 0 at the top
    if (cols.first > cols.second || rows.first > rows.second) return sites;
    const Rect cells{g->x.first() + (cols.first - 0.5) * g->x.step(), g->x.first() + (cols.second + 0.5) * g->x.step(),
                     g->y.first() + (g->y.cells - 1 - rows.second - 0.5) * g->y.step(),
                     g->y.first() + (g->y.cells - 1 - rows.first + 0.5) * g->y.step()};
    // One site a cell, the later of two, as the tile shows it.
    std::vector<long> last(static_cast<std::size_t>(cols.second - cols.first + 1) * static_cast<std::size_t>(rows.second - rows.first + 1), -1);
    index_.each_in(cells, [&](std::uint32_t i) {
      const int c = g->x.index(d_.x[i]), r = g->y.cells - 1 - g->y.index(d_.y[i]);
      if (c < cols.first || c > cols.second || r < rows.first || r > rows.second) return;
      long& cell = last[static_cast<std::size_t>(r - rows.first) * static_cast<std::size_t>(cols.second - cols.first + 1) +
                        static_cast<std::size_t>(c - cols.first)];
      cell = std::max(cell, static_cast<long>(i));
    });
    for (long i : last)
      if (i >= 0) sites.add(d_.cls[static_cast<std::size_t>(i)], d_.v[static_cast<std::size_t>(i)]);
    return sites;
  }
  // The dots of the tile's radius that cover the pixel.
  const double r = dot_radius(spacing0_ * zoom);
  const bool square = r < kSquareDotRadius;
  const Rect reach{world_.x0 + (px - r - 1) / sx, world_.x0 + (px + 2 + r) / sx, world_.y1 - (py + 2 + r) / sy,
                   world_.y1 - (py - r - 1) / sy};
  index_.each_in(reach, [&](std::uint32_t i) {
    const double cx = (d_.x[i] - world_.x0) * sx - px, cy = (world_.y1 - d_.y[i]) * sy - py;
    each_covered_pixel(cx, cy, r, square, 1, 1, [&](int, int) { sites.add(d_.cls[i], d_.v[i]); });
  });
  return sites;
}

long ServedMap::site_of_line(long line) const {
  if (line < 1 || line > d_.lines) return -1;
  auto it = std::lower_bound(lines_.begin(), lines_.end(), static_cast<std::uint32_t>(line));
  if (it == lines_.end() || *it != line) return -1;
  return it - lines_.begin();
}

}  // namespace plot::serve
