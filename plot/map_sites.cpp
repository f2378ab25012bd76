#include "plot/map_sites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "plot/repeated_sites.h"

namespace plot {
namespace {

// The buckets in the order they are drawn: the markers first, so that no marker covers
// a value.
int drawn(int k) { return k < 2 ? kBuckets + k : k - 2; }

int site_bucket(const MapData& d, std::size_t i, const ColourScale& scale) {
  switch (d.cls[i]) {
    case SiteClass::no_level: return kNoLevelBucket;
    case SiteClass::stars: return kStarsBucket;
    case SiteClass::value: break;
  }
  return scale.bucket(d.v[i]);
}

// An opaque pixel of cairo's 32-bit formats.
std::uint32_t pixel(Rgb c) {
  auto byte = [](double f) { return static_cast<std::uint32_t>(std::lround(f * 255)); };
  return 0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

void set_colour(cairo_t* cr, int bucket, ColourMapName cmap) {
  const Rgb c = bucket_colour(bucket, cmap);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

bool raster_output(cairo_t* cr) { return cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE; }

// Draws the layer into a bitmap of `k` pixels per unit of the area and places it there,
// each of its pixels on exactly one spot of the page.
void paint_as_bitmap(cairo_t* cr, const PlotArea& a, double k, const std::function<void(cairo_t*)>& layer) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(a.w * k)),
                                                    static_cast<int>(std::ceil(a.h * k)));
  cairo_t* c = cairo_create(img);
  cairo_scale(c, k, k);
  cairo_translate(c, -a.x, -a.y);
  layer(c);
  cairo_destroy(c);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  cairo_translate(cr, a.x, a.y);
  cairo_scale(cr, 1 / k, 1 / k);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

// The bucket of every cell of the grid, row 0 at the top; -1 for a cell without a site.
// `repeated` counts the sites that fall in a cell an earlier site took.
std::vector<std::int16_t> cell_buckets(const MapData& d, const SiteGrid& g, const ColourScale& scale, std::size_t& repeated) {
  std::vector<std::int16_t> cells(static_cast<std::size_t>(g.x.cells) * static_cast<std::size_t>(g.y.cells), -1);
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    const auto col = static_cast<std::size_t>(g.x.index(d.x[i]));
    const auto row = static_cast<std::size_t>(g.y.cells - 1 - g.y.index(d.y[i]));
    std::int16_t& cell = cells[row * static_cast<std::size_t>(g.x.cells) + col];
    repeated += cell >= 0;
    cell = static_cast<std::int16_t>(site_bucket(d, i, scale));
  }
  return cells;
}

// One pixel per cell, stretched over the plot area without smoothing; the sites that
// fall in a cell an earlier site took.
std::size_t draw_cell_bitmap(cairo_t* cr, const MapData& d, const SiteGrid& g, const PlotArea& a, const ColourScale& scale) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.x.cells, g.y.cells);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  std::size_t repeated = 0;
  const std::vector<std::int16_t> cells = cell_buckets(d, g, scale, repeated);
  for (int row = 0; row < g.y.cells; ++row)
    for (int col = 0; col < g.x.cells; ++col)
      if (int b = cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.x.cells) + static_cast<std::size_t>(col)]; b >= 0)
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride)[col] = pixel(bucket_colour(b, scale.cmap));
  cairo_surface_mark_dirty(img);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  cairo_translate(cr, a.x, a.y);
  cairo_scale(cr, a.w / g.x.cells, a.h / g.y.cells);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
  return repeated;
}

// Sites as dots of the layout's radius, one fill per colour, markers first.
void draw_dots(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale) {
  const PlotArea& a = m.area;
  const std::size_t n = d.x.size();
  std::vector<std::uint32_t> start(kBuckets + 3, 0);
  std::vector<std::int16_t> bucket(n);
  for (std::size_t i = 0; i < n; ++i) {
    bucket[i] = static_cast<std::int16_t>(site_bucket(d, i, scale));
    ++start[static_cast<std::size_t>(bucket[i]) + 1];
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::uint32_t> order(n);
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) order[next[static_cast<std::size_t>(bucket[i])]++] = static_cast<std::uint32_t>(i);

  const double r = m.radius;
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  // Dots too small for a round shape are squares of whole pixels in their exact colour,
  // not smudges blended with the white around them.
  if (r < 1.5) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int k = 0; k < kBuckets + 2; ++k) {
    const auto b = static_cast<std::size_t>(drawn(k));
    if (start[b] == start[b + 1]) continue;
    set_colour(cr, static_cast<int>(b), scale.cmap);
    for (std::uint32_t j = start[b]; j < start[b + 1]; ++j) {
      const double px = a.to_x(d.x[order[j]]), py = a.to_y(d.y[order[j]]);
      if (r >= 1.5) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, px, py, r, 0, 2 * std::numbers::pi);
      } else {
        cairo_rectangle(cr, px - r, py - r, 2 * r, 2 * r);
      }
    }
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// The bucket of every cell of a projected grid, as cell_buckets.
std::vector<std::int16_t> projected_buckets(const ProjectedSites& p, const ColourScale& scale, std::size_t& repeated) {
  std::vector<std::int16_t> cells(static_cast<std::size_t>(p.grid->x.cells) * static_cast<std::size_t>(p.grid->y.cells), -1);
  for (std::size_t i = 0; i < p.cell.size(); ++i) {
    std::int16_t& cell = cells[p.cell[i]];
    repeated += cell >= 0;
    cell = static_cast<std::int16_t>(site_bucket(p.data, i, scale));
  }
  return cells;
}

// Fills the pixels of the image whose centres lie in the quadrilateral (a pixel on an edge
// two polygons share goes to one of them, so that cells tile without gap or seam).
void fill_quad(unsigned char* data, int stride, int w, int h, const std::array<std::array<double, 2>, 4>& v, std::uint32_t colour) {
  constexpr int n = 4;
  double lo = v[0][1], hi = v[0][1];
  for (const auto& p : v) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
  const int first = std::max(0, static_cast<int>(std::ceil(lo - 0.5))), last = std::min(h - 1, static_cast<int>(std::ceil(hi - 0.5)) - 1);
  for (int row = first; row <= last; ++row) {
    const double yc = row + 0.5;
    std::array<double, n> xs{};
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const std::array<double, 2>&p = v[static_cast<std::size_t>(i)], &q = v[static_cast<std::size_t>((i + 1) % n)];
      if ((p[1] <= yc) == (q[1] <= yc)) continue;
      double x = p[0] + (yc - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
      int j = m++;
      for (; j > 0 && xs[static_cast<std::size_t>(j - 1)] > x; --j) xs[static_cast<std::size_t>(j)] = xs[static_cast<std::size_t>(j - 1)];
      xs[static_cast<std::size_t>(j)] = x;
    }
    auto* line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
    for (int k = 0; k + 1 < m; k += 2) {
      const int from = std::max(0, static_cast<int>(std::ceil(xs[static_cast<std::size_t>(k)] - 0.5)));
      const int to = std::min(w, static_cast<int>(std::ceil(xs[static_cast<std::size_t>(k + 1)] - 0.5)));
      for (int x = from; x < to; ++x) line[x] = colour;
    }
  }
}

// Each cell as the quadrilateral of its projected corners, in a bitmap of k pixels per
// unit of the area placed there unsmoothed, as cells of a grid are.
void draw_quads(cairo_t* cr, const ProjectedSites& p, const std::vector<std::int16_t>& cells, const PlotArea& a,
                ColourMapName cmap, double k) {
  const int w = static_cast<int>(std::ceil(a.w * k)), h = static_cast<int>(std::ceil(a.h * k));
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  std::vector<std::uint32_t> colours(kBuckets + 2);
  for (int b = 0; b < kBuckets + 2; ++b) colours[static_cast<std::size_t>(b)] = pixel(bucket_colour(b, cmap));
  const auto nx = static_cast<std::size_t>(p.grid->x.cells);
  const double sx = w / (a.xr.hi - a.xr.lo), sy = h / (a.yr.hi - a.yr.lo);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (cells[c] < 0) continue;
    const std::size_t row = c / nx, col = c % nx, c0 = row * (nx + 1) + col;
    const std::size_t corner[4] = {c0, c0 + 1, c0 + nx + 2, c0 + nx + 1};
    std::array<std::array<double, 2>, 4> v;
    bool placed = true;
    for (std::size_t q = 0; q < 4; ++q) {
      v[q] = {(p.corner_x[corner[q]] - a.xr.lo) * sx, (a.yr.hi - p.corner_y[corner[q]]) * sy};
      placed = placed && !std::isnan(v[q][0]);
    }
    if (placed) fill_quad(data, stride, w, h, v, colours[static_cast<std::size_t>(cells[c])]);
  }
  cairo_surface_mark_dirty(img);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  cairo_translate(cr, a.x, a.y);
  cairo_scale(cr, a.w / w, a.h / h);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

}  // namespace

std::size_t draw_projected_cells(cairo_t* cr, const ProjectedSites& p, const PlotArea& a, const ColourScale& scale,
                                 double px_per_unit) {
  std::size_t repeated = 0;
  const std::vector<std::int16_t> cells = projected_buckets(p, scale, repeated);
  draw_quads(cr, p, cells, a, scale.cmap, std::max(1.0, px_per_unit));
  return repeated;
}

Rgb bucket_colour(int bucket, ColourMapName cmap) {
  if (bucket == kNoLevelBucket) return kNoLevelColour;
  if (bucket == kStarsBucket) return kStarsColour;
  return colour_of(cmap, bucket / (kBuckets - 1.0));  // viridis: exactly the table's entry
}

std::size_t draw_sites(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, double px_per_unit,
                       RepeatCount repeats) {
  const PlotArea& a = m.area;
  const bool raster = raster_output(cr);
  const double k = std::max(1.0, px_per_unit);
  if (m.grid) {
    const SiteGrid& g = *m.grid;
    if (raster) return draw_cell_bitmap(cr, d, g, a, scale);
    // One bitmap whose pixels each take one cell's colour: cells meet without the seams
    // that shapes drawn side by side leave in renderers that smooth each shape's edges.
    std::size_t repeated = 0;
    paint_as_bitmap(cr, a, k, [&](cairo_t* c) { repeated = draw_cell_bitmap(c, d, g, a, scale); });
    return repeated;
  }
  if (raster || d.x.size() <= kMaxVectorDots) draw_dots(cr, d, m, scale);
  else paint_as_bitmap(cr, a, k, [&](cairo_t* c) { draw_dots(c, d, m, scale); });
  return repeats == RepeatCount::count ? repeated_sites(d.x, d.y) : 0;
}

}  // namespace plot
