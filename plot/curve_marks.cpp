/*
 * Geometry and cairo drawing shared by the curve pictures. A curve becomes a polyline in picture
 * coordinates that can be stroked or tested against label boxes. A legend is measured first and
 * drawn later from that layout, which needs the same lines in the same order. The drawing
 * functions change colour and line width on the caller's context and put back only the dash.
 */
#include "plot/curve_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "plot/curves.h"

namespace plot {
namespace {

constexpr int kSamples = 24;  // points per segment, so that straight count lines bend on the log axis
constexpr double kLegendStroke = 25, kLegendStep = 18;

}  // namespace

// Clips the segment p + t(q - p) side by side, keeping the range t0 to t1 that lies inside. From
// (-5, 5) to (5, 5) against a box from 0 to 10 both ways, the left side raises t0 to 0.5 while t1
// stays 1, so they cross. Touching an edge counts, and p equal to q tests a single point.
bool crosses(Point p, Point q, const Label& box, double margin) {
  const double x0 = box.x - margin, x1 = box.x + box.w + margin, y0 = box.y - margin, y1 = box.y + box.h + margin;
  double t0 = 0, t1 = 1;  // the part of the segment inside, clipped side by side
  const double dx = q.x - p.x, dy = q.y - p.y;
  for (auto [num, den] : {std::pair{p.x - x0, -dx}, {x1 - p.x, dx}, {p.y - y0, -dy}, {y1 - p.y, dy}}) {
    // Parallel to this side, the segment is either wholly outside it or not limited by it, and
    // there is no t to divide for.
    if (den == 0) {
      if (num < 0) return false;
      continue;
    }
    const double t = num / den;
    if (den < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

bool crosses_any(const std::vector<std::vector<Point>>& paths, const Label& box, double margin) {
  for (const std::vector<Point>& path : paths) {
    if (path.size() == 1 && crosses(path[0], path[0], box, margin)) return true;
    for (std::size_t i = 1; i < path.size(); ++i)
      if (crosses(path[i - 1], path[i], box, margin)) return true;
  }
  return false;
}

bool overlap(const Label& a, const Label& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::vector<Point> dot_outline(Point p, double r) {
  // After the four sides comes a diagonal through p, so a small box over the dot's centre is met
  // even when it reaches no side.
  return {{p.x - r, p.y - r}, {p.x + r, p.y - r}, {p.x + r, p.y + r}, {p.x - r, p.y + r}, {p.x - r, p.y - r}, {p.x + r, p.y + r}};
}

double row_dot(const Curves& c, int K) { return (K == 0 ? 3.5 : 2.5) * c.marks(); }

double height(const CurveBlock& b, std::size_t j, int K) {
  double c = b.CUMG[j];
  // A count of 100 gives 90 for K = -1 and 110 for K = 1; the clamp keeps a negative count from
  // making the root NaN.
  return c + K * std::sqrt(std::max(c, 0.0));
}

std::vector<Point> curve_path(const PlotArea& a, const CurveBlock& b, const Curves& c, int K) {
  // Row 0 is read unconditionally, so the block needs at least one row. Each further row adds
  // kSamples points, the last on the row itself: 3 rows give 49 points.
  std::vector<Point> path{{a.to_x(c.row_x(b, 0)), a.to_y(height(b, 0, K))}};
  for (std::size_t j = 1; j < b.CUMG.size(); ++j) {
    double x0 = c.row_x(b, j - 1), x1 = c.row_x(b, j);
    double h0 = height(b, j - 1, K), h1 = height(b, j, K);
    for (int s = 1; s <= kSamples; ++s) {
      double f = static_cast<double>(s) / kSamples;
      path.push_back({a.to_x(x0 + (x1 - x0) * f), a.to_y(h0 + (h1 - h0) * f)});
    }
  }
  return path;
}

void draw_curve(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const Curves& c, int K, Rgb colour, double width) {
  set_colour(cr, colour);
  cairo_set_line_width(cr, width * c.marks());
  // With no current point the first cairo_line_to acts as a move; the stroke then empties the
  // path, so no line joins the curve to the first dot.
  for (const Point& p : curve_path(a, b, c, K)) cairo_line_to(cr, p.x, p.y);
  cairo_stroke(cr);
  for (std::size_t j = 0; j < b.CUMG.size(); ++j) {
    cairo_arc(cr, a.to_x(c.row_x(b, j)), a.to_y(height(b, j, K)), row_dot(c, K), 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
}

void dashed_line(cairo_t* cr, Rgb colour, const double (&dash)[2], Point from, Point to, double scale) {
  set_colour(cr, colour);
  cairo_set_line_width(cr, std::max(0.5, 1.2 * scale));  // no thinner than print shows
  const double scaled[2] = {dash[0] * scale, dash[1] * scale};
  cairo_set_dash(cr, scaled, 2, 0);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

std::string number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string fixed4(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

LegendLayout legend_layout(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines, double f, Corner corner,
                           double marks) {
  const double k = f / 12, stroke = kLegendStroke * k, gap = 7 * k, pad = 4 * k;
  // At font 12 an area 400 wide leaves 352 for text: 400 less 8 of padding, 25 of stroke, 7 of gap
  // and 8 spare.
  const double room = std::max(a.w - 2 * pad - stroke - gap - 8 * k, 10.0);
  LegendLayout l;
  l.marks = marks;
  l.font = f;
  double widest = 0, tall = 0;
  for (const LegendLine& line : lines) {
    l.texts.push_back(fit_text(cr, line.text, room, f));
    widest = std::max(widest, l.texts.back().width);
    tall += std::max(kLegendStep * k, l.texts.back().height());
  }
  const bool right = corner == Corner::top_right || corner == Corner::bottom_right;
  const bool top = corner == Corner::top_right || corner == Corner::top_left;
  const double w = widest + gap + stroke + 2 * pad;
  const double bx = right ? a.x + a.w - pad - w : a.x + pad, by = top ? a.y + pad : a.y + a.h - pad - tall - pad;
  const double x0 = bx + pad;
  double y = by + pad;
  for (const FittedText& t : l.texts) {
    l.strokes.push_back({x0, x0 + stroke, y + t.line_height / 2});
    // This must match the row height summed into tall: a bottom legend was placed from that sum,
    // and so ends pad above the area's edge.
    y += std::max(kLegendStep * k, t.height());
  }
  l.box = {"", bx, by, w, y - by};
  return l;
}

void draw_legend(cairo_t* cr, const LegendLayout& l, const std::vector<LegendLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Stroke& s = l.strokes[i];
    set_colour(cr, lines[i].colour);
    cairo_set_line_width(cr, lines[i].width * l.marks);
    const double dash[2] = {kLongDash[0] * l.marks, kLongDash[1] * l.marks};
    cairo_set_dash(cr, dash, lines[i].dashed ? 2 : 0, 0);
    cairo_move_to(cr, s.x0, s.y);
    cairo_line_to(cr, s.x1, s.y);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Takes back the half line height the layout added, so the stroke stands level with the first
    // line of a wrapped text.
    draw_fitted_text(cr, s.x1 + 7 * l.font / 12, s.y - l.texts[i].line_height / 2, l.texts[i], Align::start);
  }
}

}  // namespace plot
