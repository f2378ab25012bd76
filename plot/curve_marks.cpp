/*
 * Draws what the count plots share: a curve through a block's rows, dashed guides, number texts
 * and the legend. height gives a row's count, curve_path turns the counts into picture points, and
 * draw_curve strokes them and dots the rows. legend_layout only measures; draw_legend calls it and
 * draws at the places it returns. Colour, width and dash stay on the cairo context between calls,
 * so the functions that set dashes clear them again.
 */
#include "plot/curve_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "plot/curves.h"

namespace plot {
namespace {

constexpr int kSamples = 24;  // points per segment, so that straight count lines bend on the log axis
constexpr double kLegendStroke = 25, kLegendStep = 18;

}  // namespace

double height(const CurveBlock& b, std::size_t j, int K) {
  double c = b.CUMG[j];
  // A negative count is taken as 0 under the root, which would otherwise give NaN. A count of 100
  // with K = -1 gives 90.
  return c + K * std::sqrt(std::max(c, 0.0));
}

std::vector<Point> curve_path(const PlotArea& a, const CurveBlock& b, const Curves& c, int K) {
  // Needs at least one row, as row 0 is read without a test. Three rows give 1 + 2 * 24 = 49
  // points.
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
  const double k = c.font() / 12;  // marks as large as the text around them
  set_colour(cr, colour);
  cairo_set_line_width(cr, width * k);
  // With no current point, cairo takes the first line_to as a move_to, so the context must come
  // here without an open path.
  for (const Point& p : curve_path(a, b, c, K)) cairo_line_to(cr, p.x, p.y);
  cairo_stroke(cr);
  for (std::size_t j = 0; j < b.CUMG.size(); ++j) {
    cairo_arc(cr, a.to_x(c.row_x(b, j)), a.to_y(height(b, j, K)), (K == 0 ? 3.5 : 2.5) * k, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
}

void dashed_line(cairo_t* cr, Rgb colour, const double (&dash)[2], Point from, Point to) {
  set_colour(cr, colour);
  cairo_set_line_width(cr, 1.2);
  cairo_set_dash(cr, dash, 2, 0);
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

LegendLayout legend_layout(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines, double f) {
  const double k = f / 12, stroke = kLegendStroke * k, gap = 7 * k, pad = 4 * k;
  // At font 12 and an area 780 wide, 732 is left for the text; the floor of 10 keeps the room
  // positive in a narrow area.
  const double room = std::max(a.w - 2 * pad - stroke - gap - 8 * k, 10.0);
  LegendLayout l;
  double widest = 0;
  for (const LegendLine& line : lines) {
    l.texts.push_back(fit_text(cr, line.text, room, f));
    widest = std::max(widest, l.texts.back().width);
  }
  const double x0 = a.x + a.w - pad - widest - gap - stroke - 4 * k;
  double y = a.y + 2 * pad;
  for (const FittedText& t : l.texts) {
    const double h = std::max(kLegendStep * k, t.height());
    l.strokes.push_back({x0, x0 + stroke, y + t.line_height / 2});
    y += h;
  }
  // The box reaches the area's right edge and leaves one pad above the first row and one below the
  // last.
  l.box = {"", x0 - pad, a.y + pad, a.x + a.w - (x0 - pad), y - a.y};
  return l;
}

void draw_legend(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines, double f) {
  const LegendLayout l = legend_layout(cr, a, lines, f);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Stroke& s = l.strokes[i];
    set_colour(cr, lines[i].colour);
    cairo_set_line_width(cr, lines[i].width * f / 12);
    cairo_set_dash(cr, kLongDash, lines[i].dashed ? 2 : 0, 0);
    cairo_move_to(cr, s.x0, s.y);
    cairo_line_to(cr, s.x1, s.y);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Takes off the half line height that legend_layout added for the stroke, which puts the
    // text's top back at its row's y.
    draw_fitted_text(cr, s.x1 + 7 * f / 12, s.y - l.texts[i].line_height / 2, l.texts[i], Align::start);
  }
}

}  // namespace plot
