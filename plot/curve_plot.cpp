#include "plot/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "io/record_layout.h"
#include "plot/drawing_surface.h"
#include "plot/path_parts.h"

namespace plot {
namespace {

constexpr int kWidth = 900, kHeight = 600;
constexpr double kTop = 98;  // the plot area's top: below the title, the parameters, the line and a note
constexpr double kSml = 1.0E-6;
constexpr int kSamples = 24;  // points per segment, so that straight count lines bend on the log axis
constexpr double kShortDash[] = {4, 3};
constexpr double kLongDash[] = {8, 4};
constexpr Rgb kGuide{0.3, 0.3, 0.3};  // the threshold and BALL
constexpr Rgb kCrossing{kCrossingRgb[0], kCrossingRgb[1], kCrossingRgb[2]};
constexpr double kLegendLeft = 330, kLegendStroke = 25, kLegendStep = 18;

struct Curve {
  int K;
  const char* name;
  const char* level;
  Rgb colour;
};
constexpr Curve kCurves[] = {
    {0, "CUMG", "B", kCurveColours[0]},
    {-1, "CUMG - sqrt(CUMG)", "BL", kCurveColours[1]},
    {+1, "CUMG + sqrt(CUMG)", "BR", kCurveColours[2]},
};

struct Point {
  double x, y;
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

// The curve through the rows on the picture, each segment straight in counts.
std::vector<Point> curve_path(const PlotArea& a, const CurveBlock& b, const CurveQuestion& q, int K) {
  std::vector<Point> path{{a.to_x(row_x(b, q, 0)), a.to_y(height(b, 0, K))}};
  for (std::size_t j = 1; j < b.CUMG.size(); ++j) {
    double x0 = row_x(b, q, j - 1), x1 = row_x(b, q, j);
    double h0 = height(b, j - 1, K), h1 = height(b, j, K);
    for (int s = 1; s <= kSamples; ++s) {
      double f = static_cast<double>(s) / kSamples;
      path.push_back({a.to_x(x0 + (x1 - x0) * f), a.to_y(h0 + (h1 - h0) * f)});
    }
  }
  return path;
}

// The curve as a line with a dot at each row.
void draw_curve(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q, int K, Rgb c,
                double width) {
  set_colour(cr, c);
  cairo_set_line_width(cr, width);
  for (const Point& p : curve_path(a, b, q, K)) cairo_line_to(cr, p.x, p.y);
  cairo_stroke(cr);
  for (std::size_t j = 0; j < b.CUMG.size(); ++j) {
    cairo_arc(cr, a.to_x(row_x(b, q, j)), a.to_y(height(b, j, K)), K == 0 ? 3.5 : 2.5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
}

// Whether the segment from p to q passes through the box grown by `margin`.
bool crosses(Point p, Point q, const Label& box, double margin) {
  const double x0 = box.x - margin, x1 = box.x + box.w + margin, y0 = box.y - margin, y1 = box.y + box.h + margin;
  double t0 = 0, t1 = 1;  // the part of the segment inside, clipped side by side
  const double dx = q.x - p.x, dy = q.y - p.y;
  for (auto [num, den] : {std::pair{p.x - x0, -dx}, {x1 - p.x, dx}, {p.y - y0, -dy}, {y1 - p.y, dy}}) {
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

bool overlap(const Label& a, const Label& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The crossing of a curve with the threshold, as the picture marks it: the level and
// the height of its mark, the text of its label; nothing for the marker 1.0.
struct Crossing {
  float level;
  double at;
  std::string label;
  bool lower_bound;
};
std::optional<Crossing> crossing(const CurveBlock& b, const CurveQuestion& q, const Curve& c) {
  const double H = threshold(q);
  const float v = level_of(b.levels, c.K);
  const std::size_t last = b.CUMG.size() - 1;
  if (v == 1.0f && !(height(b, 0, c.K) - H > kSml)) return std::nullopt;
  if (height(b, last, c.K) - H > kSml) return Crossing{v, height(b, last, c.K), std::string(c.level) + " >= " + fixed4(v), true};
  return Crossing{v, H, std::string(c.level) + " " + fixed4(v), false};
}

std::vector<LegendLine> levels_legend(const CurveBlock& b, const CurveQuestion& q) {
  std::vector<LegendLine> lines;
  for (const Curve& c : kCurves) {
    std::string text = std::string(c.name) + ":  " + c.level + " = ";
    const std::optional<Crossing> x = crossing(b, q, c);
    if (!x) text += "1.0, no level (starts at or below TMAX/PER)";
    else text += fixed4(x->level) + (x->lower_bound ? ", lower bound (no crossing)" : "");
    lines.push_back({c.colour, text, c.K == 0 ? 2.5 : 1.8, false});
  }
  lines.push_back({kGuide, "threshold TMAX/PER = " + number(threshold(q)), 1.2, true});
  return lines;
}

// The box the legend of n lines takes.
Label legend_box(const PlotArea& a, std::size_t n) {
  return {"", a.x + a.w - kLegendLeft - 4, a.y + 4, kLegendLeft, kLegendStep * static_cast<double>(n) + 4};
}

// Legend lines at the top right of the plot area.
void legend(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines) {
  use_font(cr, 12);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Stroke s = legend_stroke(a, static_cast<int>(i));
    set_colour(cr, lines[i].colour);
    cairo_set_line_width(cr, lines[i].width);
    cairo_set_dash(cr, kLongDash, lines[i].dashed ? 2 : 0, 0);
    cairo_move_to(cr, s.x0, s.y);
    cairo_line_to(cr, s.x1, s.y);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw_text(cr, s.x1 + 7, s.y, lines[i].text, Align::start, Align::centre);
  }
}

void dashed_line(cairo_t* cr, Rgb c, const double (&dash)[2], Point from, Point to) {
  set_colour(cr, c);
  cairo_set_line_width(cr, 1.2);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void draw_levels(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q) {
  const std::vector<Label> labels = crossing_labels(cr, a, b, q);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  for (const Curve& c : kCurves) draw_curve(cr, a, b, q, c.K, c.colour, c.K == 0 ? 2.5 : 1.8);
  dashed_line(cr, kGuide, kLongDash, {a.x, a.to_y(threshold(q))}, {a.x + a.w, a.to_y(threshold(q))});
  for (const Curve& c : kCurves)
    if (const std::optional<Crossing> x = crossing(b, q, c)) {
      const Point mark{a.to_x(x->level), a.to_y(x->at)};
      dashed_line(cr, kCrossing, kShortDash, mark, {mark.x, a.y + a.h});
      cairo_arc(cr, mark.x, mark.y, 6, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
    }
  use_font(cr, 12, true);
  for (const Label& l : labels) draw_text(cr, l.x, l.y, l.text, Align::start, Align::start);
  cairo_restore(cr);
  legend(cr, a, levels_legend(b, q));
}

void draw_period(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q) {
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  const Rgb curve = kCurves[0].colour;
  draw_curve(cr, a, b, q, 0, curve, 2.5);
  dashed_line(cr, kGuide, kLongDash, {a.to_x(q.BALL), a.y}, {a.to_x(q.BALL), a.y + a.h});
  std::vector<LegendLine> lines{{curve, "CUMG against the class values GI"},
                                {kGuide, "BALL = " + number(q.BALL), 1.2, true}};
  if (b.T) {
    const double s = static_cast<double>(q.TMAX) / *b.T;
    if (static_cast<double>(b.GI[0]) - q.BALL >= kSml) {  // the point assumed before row 1
      dashed_line(cr, curve, kLongDash, {a.to_x(q.BALL), a.to_y(b.CUMG[0])}, {a.to_x(b.GI[0]), a.to_y(b.CUMG[0])});
      lines.push_back({curve, "the count of row 1 assumed before it", 1.2, true});
    }
    const double px = a.to_x(q.BALL), py = a.to_y(s);
    set_colour(cr, kCrossing);
    cairo_arc(cr, px, py, 6, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    use_font(cr, 12, true);
    draw_text(cr, px + 9, py - 6, "s = " + number(s) + ",  T = " + number(*b.T), Align::start, Align::end);
    lines.push_back({kCrossing, "count at BALL s = TMAX/T = " + number(s) + ",  T = " + number(*b.T)});
  } else {
    lines.push_back({kCrossing, "no class lies above BALL: no result line"});
  }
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

std::string carried_note(const CurveBlock& b, const std::optional<std::string>& control) {
  if (b.carried.empty()) return "";
  std::string names;
  for (const std::string& n : b.carried) names += (names.empty() ? "" : ", ") + n;
  const bool one = b.carried.size() == 1;
  if (b.followed && !b.carried_from.empty())
    return names + " carried over from " + base_name(b.carried_from) + ", as the run of " + base_name(*control) +
           (one ? " carries it" : " carries them");
  if (b.followed) return names + " not given in this file: 0, as at the start of the run of " + base_name(*control);
  return names + " not given in this file: a run carries " + (one ? "it" : "them") +
         " over from the table file before; shown as 0, as at the start of a run" +
         (control ? " (" + base_name(*control) + " does not name this file)" : " (--control follows the run)");
}

Stroke legend_stroke(const PlotArea& a, int i) {
  const double x0 = a.x + a.w - kLegendLeft;
  return {x0, x0 + kLegendStroke, a.y + 14 + kLegendStep * i};
}

std::vector<Label> crossing_labels(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q) {
  std::vector<std::vector<Point>> paths;
  for (const Curve& c : kCurves) paths.push_back(curve_path(a, b, q, c.K));
  std::vector<Label> placed;
  const Label legend = legend_box(a, std::size(kCurves) + 1);
  cairo_save(cr);
  use_font(cr, 12, true);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (const Curve& c : kCurves) {
    const std::optional<Crossing> x = crossing(b, q, c);
    if (!x) continue;
    cairo_text_extents_t te;
    cairo_text_extents(cr, x->label.c_str(), &te);
    const double w = te.x_advance, h = fe.ascent + fe.descent;
    const Point mark{a.to_x(x->level), a.to_y(x->at)};
    auto free = [&](const Label& l) {
      if (l.x < a.x + 2 || l.y < a.y + 2 || l.x + l.w > a.x + a.w - 2 || l.y + l.h > a.y + a.h - 2) return false;
      if (overlap(l, legend)) return false;
      for (const Label& p : placed)
        if (overlap(l, p)) return false;
      if (std::hypot(mark.x - std::clamp(mark.x, l.x, l.x + l.w), mark.y - std::clamp(mark.y, l.y, l.y + l.h)) < 7)
        return false;  // clear of the mark's dot
      for (const auto& path : paths)
        for (std::size_t i = 1; i < path.size(); ++i)
          if (crosses(path[i - 1], path[i], l, 3)) return false;
      return true;
    };
    // Beside the mark, then ever further down or up its dashed line, right of it first.
    std::optional<Label> found;
    for (double dy = 8; !found && dy < a.h; dy += h / 2)
      for (double sy : {1.0, -1.0})
        for (double left : {0.0, 1.0}) {
          const Label l{x->label, mark.x + 6 - left * (w + 12), sy > 0 ? mark.y + dy : mark.y - dy - h, w, h};
          if (!found && free(l)) found = l;
        }
    placed.push_back(found.value_or(Label{x->label, mark.x + 6, mark.y + 8, w, h}));
  }
  cairo_restore(cr);
  return placed;
}

PlotArea curve_area(const CurveBlock& b, const CurveQuestion& q) {
  PlotArea a{90, kTop, kWidth - 90 - 30, kHeight - kTop - 70, {0, 1}, {1, 10}, true};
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
  ControlFile control;
  if (request.control) control = read_control_file(*request.control);
  const CurveQuestion q = request.question ? *request.question : control.question;
  const CurveBlock b = read_curve_block(request.table_file, request.block, q, control.tables);
  const PlotArea a = curve_area(b, q);
  const bool levels = q.question == Question::levels;
  const std::string title = request.title.value_or(base_name(request.table_file) + ", block " +
                                                   std::to_string(b.number) + " (AF " + fixed4(b.AF) + ", AL " +
                                                   fixed4(b.AL) + ")");
  const std::string sub = levels ? "return levels: TMAX " + number(q.TMAX) + ", PER " + number(q.PER)
                                 : "return period: TMAX " + number(q.TMAX) + ", BALL " + number(q.BALL);
  const std::string line = (levels ? "DREVOK line: " : "FANLIR line: ") + result_line(b, q);
  const std::string note = carried_note(b, request.control);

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
    if (!note.empty()) {
      set_colour(cr, b.followed ? kGuide : kCrossing);
      draw_text(cr, a.x, 82, note, Align::start, Align::centre);
      cairo_set_source_rgb(cr, 0, 0, 0);
    }
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    draw_text(cr, a.x, 64, line, Align::start, Align::centre);
  });
}

}  // namespace plot
