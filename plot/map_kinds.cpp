/*
 * Carries the kinds of a result file's lines over to the sites of a map and draws them.
 * apply_line_kinds comes first, with the line numbers gathered while the sites were read;
 * project_unwritten then moves the unwritten sites for a projected map, and draw_kind_marks paints
 * both sorts over the sites already drawn. The flags in `lower` run parallel to the site arrays,
 * so their order must not change in between.
 */
#include "plot/map_kinds.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "plot/geodata.h"

namespace plot {
namespace {

constexpr double kMaxMark = 10, kMinMark = 5;  // points across

// Whether the value drawn of line k is a lower bound: for the spread, BL or BR.
bool lower_bound(const LineKinds& k, std::size_t line, MapValue v) {
  const std::size_t c = drawn_column(v);
  const bool lower = k.kind(line, c) == tables::ValueKind::lower_bound;
  // The spread needs both BL and BR, so a lower bound in either one marks it.
  return lower || (v == MapValue::spread && k.kind(line, c + 1) == tables::ValueKind::lower_bound);
}

// The size of the marks: most of a cell, or of a dot, within bounds.
double mark_size(const MapLayout& m) {
  // A radius of 3 gives a mark of 7.2, one of 6 is held to 10 and one of 1 is raised to 5.
  if (!m.grid) return std::clamp(m.radius * 2.4, kMinMark, kMaxMark);
  const PlotArea& a = m.area;
  const double cw = a.w / m.grid->x.cells, ch = a.h / m.grid->y.cells;
  // The smaller side of the cell decides: 12 by 8 gives 5.6.
  return std::clamp(0.7 * std::min(cw, ch), kMinMark, kMaxMark);
}

}  // namespace

std::size_t drawn_column(MapValue v) {
  switch (v) {
    case MapValue::B: case MapValue::T: return 2;
    case MapValue::BL: case MapValue::spread: return 3;
    case MapValue::BR: return 4;
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return 2;
}

void apply_line_kinds(MapData& d, const LineKinds& k, const std::vector<std::uint32_t>& line_numbers, bool swap) {
  assert(line_numbers.size() == d.x.size() && "a line number per site");
  d.kinds_known = true;
  d.parameters = parameters_text(k);
  // The flags start afresh here, but the unwritten positions below are appended, so apply this
  // once to each MapData.
  d.lower.assign(d.x.size(), 0);
  d.lower_bounds = 0;
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    // Sites of the marker or of asterisks have no colour on the scale and get no mark, whatever
    // their kind.
    if (d.cls[i] != SiteClass::value || !lower_bound(k, line_numbers[i], d.value)) continue;
    d.lower[i] = 1;
    ++d.lower_bounds;
  }
  d.not_written = static_cast<long>(k.unwritten.size());
  for (const auto& [AF, AL] : k.unwritten) {
    d.unwritten_x.push_back(swap ? AF : AL);
    d.unwritten_y.push_back(swap ? AL : AF);
  }
}

void project_unwritten(const MapData& from, MapData& to, const std::string& crs, const std::string& projection) {
  if (from.unwritten_x.empty()) return;
  std::vector<double> x(from.unwritten_x.begin(), from.unwritten_x.end()), y(from.unwritten_y.begin(), from.unwritten_y.end());
  transform_points(crs, projection, x, y);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // NaN is how a point without a place in the projection shows; it is dropped here, while
    // not_written keeps its count.
    if (std::isnan(x[i]) || std::isnan(y[i])) continue;
    to.unwritten_x.push_back(static_cast<float>(x[i]));
    to.unwritten_y.push_back(static_cast<float>(y[i]));
  }
}

void draw_lower_bound_mark(cairo_t* cr, double x, double y, double size) {
  // The height of an equilateral triangle, split 2 to 1 about y so that its centroid lies on the
  // site: size 12 reaches about 6.9 up and 3.5 down.
  const double h = size * std::numbers::sqrt3 / 2;
  cairo_move_to(cr, x, y - h * 2 / 3);
  cairo_line_to(cr, x + size / 2, y + h / 3);
  cairo_line_to(cr, x - size / 2, y + h / 3);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Preserving the path lets the stroke below outline the same triangle.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, std::max(1.0, size / 8));
  cairo_stroke(cr);
}

void draw_kind_marks(cairo_t* cr, const MapData& d, const MapLayout& m) {
  const PlotArea& a = m.area;
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, kNotWrittenColour.r, kNotWrittenColour.g, kNotWrittenColour.b);
  for (std::size_t i = 0; i < d.unwritten_x.size(); ++i) {
    const double px = a.to_x(d.unwritten_x[i]), py = a.to_y(d.unwritten_y[i]);
    if (m.grid) {
      const double cw = a.w / m.grid->x.cells, ch = a.h / m.grid->y.cells;
      cairo_rectangle(cr, px - cw / 2, py - ch / 2, cw, ch);
    } else {
      const double r = std::max(m.radius, 1.5);
      // Without a new sub-path cairo would join each dot to the one before with a line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, px, py, r, 0, 2 * std::numbers::pi);
    }
  }
  // One fill paints all the unwritten sites, before the triangles, so that it cannot cover a mark.
  cairo_fill(cr);
  const double size = mark_size(m);
  for (std::size_t i = 0; i < d.lower.size(); ++i)
    if (d.lower[i]) draw_lower_bound_mark(cr, a.to_x(d.x[i]), a.to_y(d.y[i]), size);
  cairo_restore(cr);
}

}  // namespace plot
