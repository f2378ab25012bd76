#include "plot/map_sites.h"

#include <algorithm>
#include <array>
#include <cassert>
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

// The site of every cell of the grid (the last of those in it), row 0 at the top; -1 for
// a cell without a site. `repeated` counts the sites that fall in a cell an earlier site
// took.
std::vector<std::int32_t> cell_sites(const MapData& d, const SiteGrid& g, std::size_t& repeated) {
  std::vector<std::int32_t> cells(static_cast<std::size_t>(g.x.cells) * static_cast<std::size_t>(g.y.cells), -1);
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    const auto col = static_cast<std::size_t>(g.x.index(d.x[i]));
    const auto row = static_cast<std::size_t>(g.y.cells - 1 - g.y.index(d.y[i]));
    std::int32_t& cell = cells[row * static_cast<std::size_t>(g.x.cells) + col];
    repeated += cell >= 0;
    cell = static_cast<std::int32_t>(i);
  }
  return cells;
}

// The bucket a pixel's sites show under the scale.
int shown_bucket(const PixelShown& s, const ColourScale& scale) {
  switch (s.cls) {
    case SiteClass::no_level: return kNoLevelBucket;
    case SiteClass::stars: return kStarsBucket;
    case SiteClass::value: break;
  }
  return scale.bucket(s.v);
}

// The opaque pixel of every bucket.
std::vector<std::uint32_t> bucket_pixels(ColourMapName cmap) {
  std::vector<std::uint32_t> colours(kBuckets + 2);
  for (int b = 0; b < kBuckets + 2; ++b) colours[static_cast<std::size_t>(b)] = pixel(bucket_colour(b, cmap));
  return colours;
}

// The pixels of a raster target that the plot area covers, clipped to the target.
struct DeviceBox {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  cairo_matrix_t to_device;  // of the user coordinates, unrotated
};
DeviceBox device_box(cairo_t* cr, const PlotArea& a) {
  DeviceBox b;
  cairo_get_matrix(cr, &b.to_device);
  double x0 = a.x, y0 = a.y, x1 = a.x + a.w, y1 = a.y + a.h;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  cairo_surface_t* target = cairo_get_target(cr);
  const double W = cairo_image_surface_get_width(target), H = cairo_image_surface_get_height(target);
  b.x0 = static_cast<int>(std::clamp(std::floor(x0), 0.0, W));
  b.y0 = static_cast<int>(std::clamp(std::floor(y0), 0.0, H));
  b.w = static_cast<int>(std::clamp(std::ceil(x1), 0.0, W)) - b.x0;
  b.h = static_cast<int>(std::clamp(std::ceil(y1), 0.0, H)) - b.y0;
  return b;
}

// A transparent bitmap of the box's pixels, to be filled and then placed by place_box.
struct BoxImage {
  cairo_surface_t* img;
  unsigned char* data;
  int stride;
  std::uint32_t* line(int row) const { return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride); }
};
BoxImage box_image(const DeviceBox& b) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.w, b.h);
  cairo_surface_flush(img);
  return {img, cairo_image_surface_get_data(img), cairo_image_surface_get_stride(img)};
}

// Places the bitmap on its pixels of the target, inside the plot area: all of it, or
// (`shapes`) where the path built by `shapes` in user coordinates covers. Frees it.
void place_box(cairo_t* cr, const PlotArea& a, const DeviceBox& b, const BoxImage& image,
               const std::function<void()>& shapes = nullptr) {
  cairo_surface_mark_dirty(image.img);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  if (shapes) shapes();
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, image.img, b.x0, b.y0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  if (shapes) cairo_fill(cr);
  else cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image.img);
}

// A grid finer than the raster's pixels on an axis: each pixel of the plot area takes the
// aggregate of the cells cells_of_pixel gives it on both axes.
SitesDrawn draw_fine_cells(cairo_t* cr, const MapData& d, const SiteGrid& g, const PlotArea& a, const ColourScale& scale) {
  SitesDrawn drawn;
  const std::vector<std::int32_t> cells = cell_sites(d, g, drawn.repeated);
  const DeviceBox b = device_box(cr, a);
  if (b.w <= 0 || b.h <= 0) return drawn;
  const cairo_matrix_t& m = b.to_device;
  const double ox = m.xx * a.x + m.x0 - b.x0, oy = m.yy * a.y + m.y0 - b.y0;
  const double step_x = m.xx * a.w / g.x.cells, step_y = m.yy * a.h / g.y.cells;
  std::vector<std::pair<int, int>> cols(static_cast<std::size_t>(b.w)), rows(static_cast<std::size_t>(b.h));
  for (int p = 0; p < b.w; ++p) cols[static_cast<std::size_t>(p)] = cells_of_pixel(ox, step_x, g.x.cells, p);
  for (int q = 0; q < b.h; ++q) rows[static_cast<std::size_t>(q)] = cells_of_pixel(oy, step_y, g.y.cells, q);
  const std::vector<std::uint32_t> colours = bucket_pixels(scale.cmap);
  const BoxImage image = box_image(b);
  const auto nx = static_cast<std::size_t>(g.x.cells);
  for (int q = 0; q < b.h; ++q) {
    std::uint32_t* line = image.line(q);
    const auto [r0, r1] = rows[static_cast<std::size_t>(q)];
    for (int p = 0; p < b.w; ++p) {
      const auto [c0, c1] = cols[static_cast<std::size_t>(p)];
      PixelSites sites;
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
          if (const std::int32_t i = cells[static_cast<std::size_t>(r) * nx + static_cast<std::size_t>(c)]; i >= 0)
            sites.add(d.cls[static_cast<std::size_t>(i)], d.v[static_cast<std::size_t>(i)]);
      if (sites.sites == 0) continue;
      drawn.crowded += sites.sites > 1;
      line[p] = colours[static_cast<std::size_t>(shown_bucket(sites.shown(scale.aggregate), scale))];
    }
  }
  place_box(cr, a, b, image);
  return drawn;
}

// One pixel per cell, stretched over the plot area without smoothing, or where the
// cells are finer than the target's pixels, the aggregate of each pixel's cells.
SitesDrawn draw_cell_bitmap(cairo_t* cr, const MapData& d, const SiteGrid& g, const PlotArea& a, const ColourScale& scale) {
  double ux = a.w / g.x.cells, uy = a.h / g.y.cells;
  cairo_user_to_device_distance(cr, &ux, &uy);
  if (std::abs(ux) < 1 || std::abs(uy) < 1) return draw_fine_cells(cr, d, g, a, scale);
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.x.cells, g.y.cells);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  SitesDrawn drawn;
  const std::vector<std::int32_t> cells = cell_sites(d, g, drawn.repeated);
  for (int row = 0; row < g.y.cells; ++row)
    for (int col = 0; col < g.x.cells; ++col)
      if (std::int32_t i = cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.x.cells) + static_cast<std::size_t>(col)]; i >= 0)
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride)[col] =
            pixel(bucket_colour(site_bucket(d, static_cast<std::size_t>(i), scale), scale.cmap));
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
  return drawn;
}

// Sites as dots of the layout's radius, one fill per colour, markers first, as a vector
// output takes a few sites: where dots overlap, the greater value covers.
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
  if (r < kSquareDotRadius) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int k = 0; k < kBuckets + 2; ++k) {
    const auto b = static_cast<std::size_t>(drawn(k));
    if (start[b] == start[b + 1]) continue;
    set_colour(cr, static_cast<int>(b), scale.cmap);
    for (std::uint32_t j = start[b]; j < start[b + 1]; ++j) {
      const double px = a.to_x(d.x[order[j]]), py = a.to_y(d.y[order[j]]);
      if (r >= kSquareDotRadius) {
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

// A dot's centre in the pixels of the box.
std::array<double, 2> box_centre(const MapData& d, std::size_t i, const PlotArea& a, const DeviceBox& b) {
  const cairo_matrix_t& t = b.to_device;
  return {t.xx * a.to_x(d.x[i]) + t.x0 - b.x0, t.yy * a.to_y(d.y[i]) + t.y0 - b.y0};
}

// Square dots on a raster target, each pixel set down in the colour of the aggregate of
// the dots that cover it.
SitesDrawn draw_aggregated_squares(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, const DeviceBox& b) {
  SitesDrawn drawn;
  drawn.repeats_aggregated = true;
  const double r = m.radius * b.to_device.xx;
  const auto w = static_cast<std::size_t>(b.w);
  PixelAccumulator acc(scale.aggregate, b.w, b.h);
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    const auto [cx, cy] = box_centre(d, i, m.area, b);
    each_covered_pixel(cx, cy, r, true, b.w, b.h, [&](int col, int row) {
      acc.add(static_cast<std::size_t>(row) * w + static_cast<std::size_t>(col), d.cls[i], d.v[i]);
    });
  }
  const std::vector<std::uint32_t> colours = bucket_pixels(scale.cmap);
  const BoxImage image = box_image(b);
  for (int row = 0; row < b.h; ++row) {
    std::uint32_t* line = image.line(row);
    for (int col = 0; col < b.w; ++col) {
      const std::size_t p = static_cast<std::size_t>(row) * w + static_cast<std::size_t>(col);
      if (acc.sites(p) == 0) continue;
      drawn.crowded += acc.sites(p) > 1;
      line[col] = colours[static_cast<std::size_t>(shown_bucket(acc.shown(p), scale))];
    }
  }
  place_box(cr, m.area, b, image);
  return drawn;
}

// Discs on a raster target, drawn as shapes smoothed at their edges; then the pixels that
// several reach into covered, through the union of those discs, in the colour of their
// aggregate. The crowded pixels are found by a count a pixel first, so that the few sites
// of a deep tile cost little more than their shapes.
SitesDrawn draw_aggregated_discs(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, const DeviceBox& b) {
  draw_dots(cr, d, m, scale);
  SitesDrawn drawn;
  drawn.repeats_aggregated = true;
  const double r = m.radius * b.to_device.xx;
  const auto w = static_cast<std::size_t>(b.w);
  std::vector<std::uint8_t> count(w * static_cast<std::size_t>(b.h), 0);  // 2: two or more
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    const auto [cx, cy] = box_centre(d, i, m.area, b);
    each_covered_pixel(cx, cy, r, false, b.w, b.h, [&](int col, int row) {
      std::uint8_t& c = count[static_cast<std::size_t>(row) * w + static_cast<std::size_t>(col)];
      c = static_cast<std::uint8_t>(std::min(c + 1, 2));
    });
  }
  std::vector<std::size_t> crowded;  // in pixel order
  for (std::size_t p = 0; p < count.size(); ++p)
    if (count[p] == 2) crowded.push_back(p);
  drawn.crowded = crowded.size();
  if (crowded.empty()) return drawn;
  std::vector<PixelSites> sites(crowded.size());
  std::vector<std::size_t> reaching;  // the sites whose discs reach into a crowded pixel
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    const auto [cx, cy] = box_centre(d, i, m.area, b);
    bool reaches = false;
    each_covered_pixel(cx, cy, r, false, b.w, b.h, [&](int col, int row) {
      const std::size_t p = static_cast<std::size_t>(row) * w + static_cast<std::size_t>(col);
      if (count[p] < 2) return;
      sites[static_cast<std::size_t>(std::lower_bound(crowded.begin(), crowded.end(), p) - crowded.begin())].add(d.cls[i], d.v[i]);
      reaches = true;
    });
    if (reaches) reaching.push_back(i);
  }
  const std::vector<std::uint32_t> colours = bucket_pixels(scale.cmap);
  const BoxImage image = box_image(b);
  for (std::size_t k = 0; k < crowded.size(); ++k)
    image.line(static_cast<int>(crowded[k] / w))[crowded[k] % w] =
        colours[static_cast<std::size_t>(shown_bucket(sites[k].shown(scale.aggregate), scale))];
  place_box(cr, m.area, b, image, [&] {
    for (std::size_t i : reaching) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, m.area.to_x(d.x[i]), m.area.to_y(d.y[i]), m.radius, 0, 2 * std::numbers::pi);
    }
  });
  return drawn;
}

// Sites as dots of the layout's radius on a raster target, each pixel in the colour of
// the aggregate of the dots that cover it.
SitesDrawn draw_aggregated_dots(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale) {
  const DeviceBox b = device_box(cr, m.area);
  if (b.w <= 0 || b.h <= 0) return SitesDrawn{0, 0, true};
  return m.radius < kSquareDotRadius ? draw_aggregated_squares(cr, d, m, scale, b) : draw_aggregated_discs(cr, d, m, scale, b);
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

SitesDrawn draw_projected_cells(cairo_t* cr, const ProjectedSites& p, const PlotArea& a, const ColourScale& scale,
                                double px_per_unit) {
  SitesDrawn drawn;
  const std::vector<std::int16_t> cells = projected_buckets(p, scale, drawn.repeated);
  draw_quads(cr, p, cells, a, scale.cmap, std::max(1.0, px_per_unit));
  return drawn;
}

std::pair<int, int> cells_of_pixel(double origin, double step, int cells, int p) {
  assert(step > 0 && cells > 0);
  // Cell c's centre origin + (c + 1/2) step lies in [p, p + 1).
  const double first = std::max(0.0, std::ceil((p - origin) / step - 0.5));
  const double last = std::min(cells - 1.0, std::ceil((p + 1 - origin) / step - 0.5) - 1);
  if (first <= last) return {static_cast<int>(first), static_cast<int>(last)};
  const double under = std::floor((p + 0.5 - origin) / step);
  if (under < 0 || under >= cells) return {0, -1};
  return {static_cast<int>(under), static_cast<int>(under)};
}

Rgb bucket_colour(int bucket, ColourMapName cmap) {
  if (bucket == kNoLevelBucket) return kNoLevelColour;
  if (bucket == kStarsBucket) return kStarsColour;
  return colour_of(cmap, bucket / (kBuckets - 1.0));  // viridis: exactly the table's entry
}

SitesDrawn draw_sites(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, double px_per_unit,
                      RepeatCount repeats) {
  const PlotArea& a = m.area;
  const bool raster = raster_output(cr);
  const double k = std::max(1.0, px_per_unit);
  if (m.grid) {
    const SiteGrid& g = *m.grid;
    if (raster) return draw_cell_bitmap(cr, d, g, a, scale);
    // One bitmap whose pixels each take one cell's colour: cells meet without the seams
    // that shapes drawn side by side leave in renderers that smooth each shape's edges.
    SitesDrawn drawn;
    paint_as_bitmap(cr, a, k, [&](cairo_t* c) { drawn = draw_cell_bitmap(c, d, g, a, scale); });
    return drawn;
  }
  SitesDrawn drawn;
  if (raster) drawn = draw_aggregated_dots(cr, d, m, scale);
  else if (d.x.size() <= kMaxVectorDots) draw_dots(cr, d, m, scale);
  else paint_as_bitmap(cr, a, k, [&](cairo_t* c) { drawn = draw_aggregated_dots(c, d, m, scale); });
  drawn.repeated = repeats == RepeatCount::count ? repeated_sites(d.x, d.y) : 0;
  return drawn;
}

}  // namespace plot
