#include "plot/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "io/record_layout.h"
#include "plot/colour_map.h"
#include "plot/drawing_surface.h"
#include "plot/path_parts.h"

namespace plot {
namespace {

constexpr int kWidth = 900, kHeight = 600;
constexpr double kSml = 1.0E-6;
constexpr int kSamples = 24;  // points per segment, so that straight count lines bend on the log axis
constexpr double kShortDash[] = {4, 3};
constexpr double kLongDash[] = {8, 4};

struct Curve {
  int K;
  const char* name;
  const char* level;
  Rgb colour;
};
constexpr Curve kCurves[] = {
    {0, "CUMG", "B", {0.20, 0.05, 0.35}},
    {-1, "CUMG - sqrt(CUMG)", "BL", {0.13, 0.57, 0.55}},
    {+1, "CUMG + sqrt(CUMG)", "BR", {0.85, 0.55, 0.05}},
};

double height(const CurveBlock& b, std::size_t j, int K) {
  double c = b.CUMG[j];
  return c + K * std::sqrt(std::max(c, 0.0));
}

// The row's position on the class axis: DREVOK's GMIN + (j - 0.5) DI, FANLIR's GI(j).
double row_x(const CurveBlock& b, const CurveQuestion& q, std::size_t j) {
  if (q.question == Question::period) return b.GI[j];
  return static_cast<double>(b.GMIN) + (static_cast<double>(j) + 0.5) * b.DI;
}

double threshold(const CurveQuestion& q) { return static_cast<double>(q.TMAX) / q.PER; }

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

float level_of(const drevok::Levels& l, int K) { return K == 0 ? l.B : K < 0 ? l.BL : l.BR; }

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A polyline through the rows, each segment straight in counts.
void draw_curve(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q, int K, Rgb c,
                double width) {
  set_colour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, a.to_x(row_x(b, q, 0)), a.to_y(height(b, 0, K)));
  for (std::size_t j = 1; j < b.CUMG.size(); ++j) {
    double x0 = row_x(b, q, j - 1), x1 = row_x(b, q, j);
    double h0 = height(b, j - 1, K), h1 = height(b, j, K);
    for (int s = 1; s <= kSamples; ++s) {
      double f = static_cast<double>(s) / kSamples;
      cairo_line_to(cr, a.to_x(x0 + (x1 - x0) * f), a.to_y(h0 + (h1 - h0) * f));
    }
  }
  cairo_stroke(cr);
  for (std::size_t j = 0; j < b.CUMG.size(); ++j) {
    cairo_arc(cr, a.to_x(row_x(b, q, j)), a.to_y(height(b, j, K)), K == 0 ? 3.5 : 2.5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
}

void crossing_mark(cairo_t* cr, const PlotArea& a, double x, double y, const std::string& label, int row) {
  double px = a.to_x(x), py = a.to_y(y);
  cairo_set_source_rgb(cr, kCrossingRgb[0], kCrossingRgb[1], kCrossingRgb[2]);
  cairo_set_line_width(cr, 1.2);
  cairo_set_dash(cr, kShortDash, 2, 0);
  cairo_move_to(cr, px, py);
  cairo_line_to(cr, px, a.y + a.h);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_arc(cr, px, py, 6, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  use_font(cr, 12, true);
  draw_text(cr, px + 4, a.y + a.h - 8 - 16 * row, label, Align::start, Align::end);
}

// Legend lines at the top right of the plot area.
void legend(cairo_t* cr, const PlotArea& a, const std::vector<std::pair<Rgb, std::string>>& lines) {
  use_font(cr, 12);
  double y = a.y + 14;
  for (const auto& [c, text] : lines) {
    set_colour(cr, c);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, a.x + a.w - 330, y);
    cairo_line_to(cr, a.x + a.w - 305, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw_text(cr, a.x + a.w - 298, y, text, Align::start, Align::centre);
    y += 18;
  }
}

void draw_levels(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q) {
  const double H = threshold(q);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  for (const Curve& c : kCurves) draw_curve(cr, a, b, q, c.K, c.colour, c.K == 0 ? 2.5 : 1.8);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1.2);
  cairo_set_dash(cr, kLongDash, 2, 0);
  cairo_move_to(cr, a.x, a.to_y(H));
  cairo_line_to(cr, a.x + a.w, a.to_y(H));
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  int row = 0;
  std::vector<std::pair<Rgb, std::string>> lines;
  const std::size_t last = b.CUMG.size() - 1;
  for (const Curve& c : kCurves) {
    const float v = level_of(b.levels, c.K);
    std::string text = std::string(c.name) + ":  " + c.level + " = ";
    if (v == 1.0f && !(height(b, 0, c.K) - H > kSml)) {
      text += "1.0, no level (starts at or below TMAX/PER)";
    } else if (height(b, last, c.K) - H > kSml) {
      text += fixed4(v) + ", lower bound (no crossing)";
      crossing_mark(cr, a, v, height(b, last, c.K), std::string(c.level) + " >= " + fixed4(v), row++);
    } else {
      text += fixed4(v);
      crossing_mark(cr, a, v, H, std::string(c.level) + " " + fixed4(v), row++);
    }
    lines.emplace_back(c.colour, text);
  }
  cairo_restore(cr);
  lines.emplace_back(Rgb{0.3, 0.3, 0.3}, "threshold TMAX/PER = " + number(H));
  legend(cr, a, lines);
}

void draw_period(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q) {
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  const Rgb curve = kCurves[0].colour;
  draw_curve(cr, a, b, q, 0, curve, 2.5);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1.2);
  cairo_set_dash(cr, kLongDash, 2, 0);
  cairo_move_to(cr, a.to_x(q.BALL), a.y);
  cairo_line_to(cr, a.to_x(q.BALL), a.y + a.h);
  cairo_stroke(cr);
  std::vector<std::pair<Rgb, std::string>> lines{{curve, "CUMG against the class values GI"},
                                                 {Rgb{0.3, 0.3, 0.3}, "BALL = " + number(q.BALL)}};
  if (b.T) {
    const double s = static_cast<double>(q.TMAX) / *b.T;
    if (static_cast<double>(b.GI[0]) - q.BALL >= kSml) {  // the point assumed before row 1
      set_colour(cr, curve);
      cairo_move_to(cr, a.to_x(q.BALL), a.to_y(b.CUMG[0]));
      cairo_line_to(cr, a.to_x(b.GI[0]), a.to_y(b.CUMG[0]));
      cairo_stroke(cr);
      lines.emplace_back(curve, "dashed: the count of row 1 assumed before it");
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    double px = a.to_x(q.BALL), py = a.to_y(s);
    cairo_set_source_rgb(cr, kCrossingRgb[0], kCrossingRgb[1], kCrossingRgb[2]);
    cairo_arc(cr, px, py, 6, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    use_font(cr, 12, true);
    draw_text(cr, px + 9, py - 6, "s = " + number(s) + ",  T = " + number(*b.T), Align::start, Align::end);
    lines.emplace_back(Rgb{kCrossingRgb[0], kCrossingRgb[1], kCrossingRgb[2]},
                       "count at BALL s = TMAX/T = " + number(s) + ",  T = " + number(*b.T));
  } else {
    lines.emplace_back(Rgb{kCrossingRgb[0], kCrossingRgb[1], kCrossingRgb[2]},
                       "no class lies above BALL: no result line");
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_restore(cr);
  legend(cr, a, lines);
}

// The line the program writes for the block, through its own layout.
std::string result_line(const CurveBlock& b, const CurveQuestion& q) {
  std::string out;
  if (q.question == Question::levels) {
    const float v[] = {b.AF, b.AL, b.levels.B, b.levels.BL, b.levels.BR};
    io::format_record(io::res_line_layout(), v, out);
  } else if (b.T) {
    const float v[] = {b.AF, b.AL, *b.T};
    io::format_record(io::per_line_layout(), v, out);
  } else {
    out = "(none)";
  }
  return out;
}

}  // namespace

PlotArea curve_area(const CurveBlock& b, const CurveQuestion& q) {
  PlotArea a{90, 80, kWidth - 90 - 30, kHeight - 80 - 70, {0, 1}, {1, 10}, true};
  double xlo = row_x(b, q, 0), xhi = row_x(b, q, b.CUMG.size() - 1);
  double ylo = HUGE_VAL, yhi = 0;
  auto take_y = [&](double v) {
    if (v > 0) ylo = std::min(ylo, v), yhi = std::max(yhi, v);
  };
  if (q.question == Question::levels) {
    xlo = std::min(xlo, static_cast<double>(b.GMIN));
    xhi = std::max(xhi, static_cast<double>(b.GMIN) + static_cast<double>(b.CUMG.size()) * b.DI);
    for (const Curve& c : kCurves) {
      float v = level_of(b.levels, c.K);
      if (v != 1.0f) xlo = std::min(xlo, static_cast<double>(v)), xhi = std::max(xhi, static_cast<double>(v));
      for (std::size_t j = 0; j < b.CUMG.size(); ++j) take_y(height(b, j, c.K));
    }
    take_y(threshold(q));
  } else {
    xlo = std::min(xlo, static_cast<double>(q.BALL));
    xhi = std::max(xhi, static_cast<double>(q.BALL));
    for (float c : b.CUMG) take_y(c);
    if (b.T) take_y(static_cast<double>(q.TMAX) / *b.T);
  }
  double pad = xhi > xlo ? (xhi - xlo) * 0.04 : 0.5;
  a.xr = {xlo - pad, xhi + pad};
  if (yhi > 0) a.yr = {std::pow(10.0, std::floor(std::log10(ylo))), std::pow(10.0, std::ceil(std::log10(yhi)) + 0.3)};
  return a;
}

void draw_curves(const CurveRequest& request) {
  checked_drawing_format(request.output);
  const CurveQuestion q = request.question ? *request.question : read_control_file(*request.control);
  const CurveBlock b = read_curve_block(request.table_file, request.block, q);
  const PlotArea a = curve_area(b, q);
  const bool levels = q.question == Question::levels;
  const std::string title = request.title.value_or(base_name(request.table_file) + ", block " +
                                                   std::to_string(b.number) + " (AF " + fixed4(b.AF) + ", AL " +
                                                   fixed4(b.AL) + ")");
  const std::string sub = levels ? "return levels: TMAX " + number(q.TMAX) + ", PER " + number(q.PER)
                                 : "return period: TMAX " + number(q.TMAX) + ", BALL " + number(q.BALL);
  const std::string line = (levels ? "DREVOK line: " : "FANLIR line: ") + result_line(b, q);

  render(request.output, kWidth, kHeight, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (levels) {
      draw_levels(cr, a, b, q);
    } else {
      draw_period(cr, a, b, q);
    }
    draw_axes(cr, a, levels ? "class value (row j at GMIN + (j - 0.5) DI)" : "class value GI", "count");
    cairo_set_source_rgb(cr, 0, 0, 0);
    use_font(cr, 18, true);
    draw_text(cr, a.x, 24, title, Align::start, Align::centre);
    use_font(cr, 12);
    draw_text(cr, a.x, 46, sub, Align::start, Align::centre);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    draw_text(cr, a.x, 64, line, Align::start, Align::centre);
  });
}

}  // namespace plot
