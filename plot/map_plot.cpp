#include "plot/map_plot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "plot/axes.h"
#include "plot/colour_map.h"
#include "plot/drawing_surface.h"
#include "plot/path_parts.h"
#include "plot/site_grid.h"

namespace plot {
namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr int kBuckets = 256;
constexpr int kNoLevelBucket = kBuckets, kStarsBucket = kBuckets + 1;

Rgb bucket_colour(int b) {
  if (b == kNoLevelBucket) return kNoLevelColour;
  if (b == kStarsBucket) return kStarsColour;
  return viridis((b + 0.5) / kBuckets);
}

// An opaque pixel of cairo's 32-bit formats.
std::uint32_t pixel(Rgb c) {
  auto byte = [](double f) { return static_cast<std::uint32_t>(std::lround(f * 255)); };
  return 0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

int site_bucket(const MapData& d, std::size_t i) {
  switch (d.cls[i]) {
    case SiteClass::no_level: return kNoLevelBucket;
    case SiteClass::stars: return kStarsBucket;
    case SiteClass::value: break;
  }
  return colour_bucket(d.v[i], d.vmin, d.vmax);
}

// The data ranges: the cells' edges for a grid, the sites with a margin otherwise.
Range padded(std::span<const float> v) {
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  double a = *lo, b = *hi, pad = b > a ? (b - a) * 0.05 : 0.5;
  return {a - pad, b + pad};
}

Range cell_range(const GridAxis& g) { return {g.first - g.step / 2, g.first + (g.cells - 0.5) * g.step}; }

// One pixel per cell, painted over the plot area without smoothing.
void draw_cells(cairo_t* cr, const MapData& d, const SiteGrid& g, const PlotArea& a) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.x.cells, g.y.cells);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    int col = g.x.index(d.x[i]);
    int row = g.y.cells - 1 - g.y.index(d.y[i]);
    auto* px = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride) + col;
    *px = pixel(bucket_colour(site_bucket(d, i)));
  }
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
}

// Sites as dots, one fill per colour: sorted by bucket, without a path per site.
void draw_points(cairo_t* cr, const MapData& d, const PlotArea& a) {
  const std::size_t n = d.x.size();
  const double radius = n <= 2000 ? 6.0 : n <= 100000 ? 2.0 : 0.8;
  std::vector<std::uint32_t> start(kBuckets + 3, 0);
  for (std::size_t i = 0; i < n; ++i) ++start[static_cast<std::size_t>(site_bucket(d, i)) + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<std::uint32_t> order(n);
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) order[next[static_cast<std::size_t>(site_bucket(d, i))]++] = static_cast<std::uint32_t>(i);

  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  for (int b = 0; b < kBuckets + 2; ++b) {
    auto ub = static_cast<std::size_t>(b);
    if (start[ub] == start[ub + 1]) continue;
    Rgb c = bucket_colour(b);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    for (std::uint32_t k = start[ub]; k < start[ub + 1]; ++k) {
      double px = a.to_x(d.x[order[k]]), py = a.to_y(d.y[order[k]]);
      if (n <= 100000) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, px, py, radius, 0, 2 * std::numbers::pi);
      } else {
        cairo_rectangle(cr, px - radius, py - radius, 2 * radius, 2 * radius);
      }
    }
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// The colour scale as a column of one pixel per bucket, stretched without smoothing.
void draw_colour_bar(cairo_t* cr, double x, double y, double w, double h) {
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, kBuckets);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int b = 0; b < kBuckets; ++b)
    *reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(kBuckets - 1 - b) * stride) =
        pixel(bucket_colour(b));
  cairo_surface_mark_dirty(img);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w, h / kBuckets);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

void swatch(cairo_t* cr, double x, double y, Rgb c, const std::string& text) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_rectangle(cr, x, y, 16, 16);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  draw_text(cr, x + 24, y + 8, text, Align::start, Align::centre);
}

// The colour bar with its value range, then the legend of sites without a value.
void draw_legend(cairo_t* cr, const MapData& d, double x, double y, double h) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  use_font(cr, 13, true);
  draw_text(cr, x, y - 12, value_name(d.value), Align::start, Align::end);
  const double w = 22;
  const long values = static_cast<long>(d.v.size()) - d.no_level - d.stars;
  if (values > 0) {
    draw_colour_bar(cr, x, y, w, h);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
    use_font(cr, 12);
    Range r{d.vmin, d.vmax};
    std::vector<double> ticks = d.vmax > d.vmin ? linear_ticks(r, 6) : std::vector<double>{d.vmin};
    double spacing = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
      double py = d.vmax > d.vmin ? y + h - (t - d.vmin) / (d.vmax - d.vmin) * h : y + h / 2;
      cairo_move_to(cr, x + w, py);
      cairo_line_to(cr, x + w + 5, py);
      cairo_stroke(cr);
      draw_text(cr, x + w + 8, py, tick_label(t, spacing), Align::start, Align::centre);
    }
    char range[96];
    std::snprintf(range, sizeof range, "range %.4f to %.4f", static_cast<double>(d.vmin), static_cast<double>(d.vmax));
    draw_text(cr, x - 10, y + h + 22, range, Align::start, Align::start);
  }
  use_font(cr, 12);
  double ly = y + h + 50;
  auto count = [](long n) { return std::to_string(n) + (n == 1 ? " site" : " sites"); };
  if (d.no_level > 0) {
    swatch(cr, x - 10, ly, kNoLevelColour, "no level (1.0): " + count(d.no_level));
    ly += 24;
  }
  if (d.stars > 0) {
    swatch(cr, x - 10, ly, kStarsColour, "field of ****: " + count(d.stars));
    ly += 24;
  }
  if (d.unplaced > 0) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw_text(cr, x - 10, ly + 8, "not placed (AF/AL ****): " + count(d.unplaced), Align::start, Align::centre);
  }
}

}  // namespace

int colour_bucket(float v, float vmin, float vmax) {
  if (!(vmax > vmin)) return kBuckets / 2;
  double t = (static_cast<double>(v) - vmin) / (static_cast<double>(vmax) - vmin);
  return std::clamp(static_cast<int>(t * kBuckets), 0, kBuckets - 1);
}

MapLayout map_layout(const MapData& d, MapStyle style) {
  MapLayout m{{90, 70, kWidth - 90 - 250, kHeight - 70 - 80, {0, 1}, {0, 1}}, std::nullopt};
  if (style != MapStyle::points) m.grid = regular_grid(d.x, d.y);
  if (m.grid) {
    m.area.xr = cell_range(m.grid->x);
    m.area.yr = cell_range(m.grid->y);
  } else if (!d.x.empty()) {
    m.area.xr = padded(d.x);
    m.area.yr = padded(d.y);
  }
  return m;
}

void draw_map(const MapRequest& request) {
  checked_drawing_format(request.output);
  const MapData d = read_map_data(request.result_file, request.value, request.swap);
  const MapLayout m = map_layout(d, request.style);
  const PlotArea& a = m.area;
  const std::string title = request.title.value_or(base_name(request.result_file));
  const char* x_label = request.swap ? "AF" : "AL";
  const char* y_label = request.swap ? "AL" : "AF";

  render(request.output, kWidth, kHeight, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (m.grid) {
      draw_cells(cr, d, *m.grid, a);
    } else {
      draw_points(cr, d, a);
    }
    draw_axes(cr, a, x_label, y_label);
    cairo_set_source_rgb(cr, 0, 0, 0);
    use_font(cr, 18, true);
    draw_text(cr, a.x, 28, title, Align::start, Align::centre);
    use_font(cr, 12);
    std::string sub = std::string(value_name(d.value)) + " of " + std::to_string(d.lines) +
                      (d.lines == 1 ? " line" : " lines") + (m.grid ? ", on a regular grid" : "");
    draw_text(cr, a.x, 52, sub, Align::start, Align::centre);
    draw_legend(cr, d, a.x + a.w + 50, a.y + 20, a.h * 0.55);
  });
}

}  // namespace plot
