#include "plot/level_curves.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "drevok/description.h"
#include "drevok/threshold_search.h"

namespace plot {
namespace {

constexpr double kSml = 1.0E-6;

// One of the three curves: CUMG + K sqrt(CUMG), and the column of its level in the
// result line.
struct Curve {
  int K;
  const char* name;
  const char* level;
  Rgb colour;
  std::size_t column;
};
constexpr Curve kCurves[] = {
    {0, "CUMG", "B", kCurveColours[0], 2},
    {-1, "CUMG - sqrt(CUMG)", "BL", kCurveColours[1], 3},
    {+1, "CUMG + sqrt(CUMG)", "BR", kCurveColours[2], 4},
};

double curve_width(const Curve& c) { return c.K == 0 ? 2.5 : 1.8; }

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

// A thin line in the marks' colour from the label's box to the edge of its mark's dot.
void draw_leader(cairo_t* cr, const Label& l, Point mark, double font) {
  const double k = font / 12;
  const Point to{std::clamp(mark.x, l.x, l.x + l.w), std::clamp(mark.y, l.y, l.y + l.h)};
  const double d = std::hypot(to.x - mark.x, to.y - mark.y), dot = 6 * k;
  if (d <= dot + 2 * k) return;
  const Point from{mark.x + (to.x - mark.x) * dot / d, mark.y + (to.y - mark.y) * dot / d};
  set_colour(cr, kCrossing);
  cairo_set_line_width(cr, 0.8 * k);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  cairo_stroke(cr);
}

// The crossing of a curve with the threshold H, as the picture marks it: the level and
// the height of its mark, the text of its label; nothing for the marker kNoLevel.
struct Crossing {
  float level;
  double at;
  std::string label;
  bool lower_bound;
};
std::optional<Crossing> crossing(const CurveBlock& b, double H, const Curve& c) {
  const float v = b.result[c.column];
  const std::size_t last = b.CUMG.size() - 1;
  if (v == drevok::kNoLevel && !(height(b, 0, c.K) - H > kSml)) return std::nullopt;
  if (height(b, last, c.K) - H > kSml) return Crossing{v, height(b, last, c.K), std::string(c.level) + " >= " + fixed4(v), true};
  return Crossing{v, H, std::string(c.level) + " " + fixed4(v), false};
}

}  // namespace

double LevelCurves::threshold() const {
  return static_cast<double>(parameter(drevok::kTMAX)) / parameter(drevok::kPER);
}

double LevelCurves::row_x(const CurveBlock& b, std::size_t j) const {
  return static_cast<double>(b.GMIN) + (static_cast<double>(j) + 0.5) * b.DI;
}

Range LevelCurves::x_range(const CurveBlock& b) const {
  const std::size_t n = b.CUMG.size();
  Range x{std::min(row_x(b, 0), static_cast<double>(b.GMIN)),
          std::max(row_x(b, n - 1), static_cast<double>(b.GMIN) + static_cast<double>(n) * b.DI)};
  for (const Curve& c : kCurves) {
    const double v = b.result[c.column];
    if (b.result[c.column] != drevok::kNoLevel) x = {std::min(x.lo, v), std::max(x.hi, v)};
  }
  return x;
}

std::vector<double> LevelCurves::counts(const CurveBlock& b) const {
  std::vector<double> counts{threshold()};
  for (const Curve& c : kCurves)
    for (std::size_t j = 0; j < b.CUMG.size(); ++j) counts.push_back(height(b, j, c.K));
  return counts;
}

void LevelCurves::draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b) const {
  const std::vector<Label> labels = crossing_labels(cr, a, b);
  for (const Curve& c : kCurves) draw_curve(cr, a, b, *this, c.K, c.colour, curve_width(c));
  dashed_line(cr, kGuide, kLongDash, {a.x, a.to_y(threshold())}, {a.x + a.w, a.to_y(threshold())});
  std::vector<Point> marks;  // each crossing's, in the labels' order
  for (const Curve& c : kCurves)
    if (const std::optional<Crossing> x = crossing(b, threshold(), c)) {
      const Point mark{a.to_x(x->level), a.to_y(x->at)};
      dashed_line(cr, kCrossing, kShortDash, mark, {mark.x, a.y + a.h});
      cairo_arc(cr, mark.x, mark.y, 6 * font() / 12, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
      marks.push_back(mark);
    }
  assert(marks.size() == labels.size());
  use_font(cr, font(), true);
  for (const Label& l : labels) draw_text(cr, l.x, l.y, l.text, Align::start, Align::start);
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i].leader) draw_leader(cr, labels[i], marks[i], font());
}

std::vector<LegendLine> LevelCurves::legend(const CurveBlock& b) const {
  std::vector<LegendLine> lines;
  for (const Curve& c : kCurves) {
    std::string text = std::string(c.name) + ":  " + c.level + " = ";
    const std::optional<Crossing> x = crossing(b, threshold(), c);
    if (!x) text += "1.0, no level (starts at or below TMAX/PER)";
    else text += fixed4(x->level) + (x->lower_bound ? ", lower bound (no crossing)" : "");
    lines.push_back({c.colour, text, curve_width(c), false});
  }
  lines.push_back({kGuide, "threshold TMAX/PER = " + number(threshold()), 1.2, true});
  return lines;
}

std::vector<Label> LevelCurves::crossing_labels(cairo_t* cr, const PlotArea& a, const CurveBlock& b) const {
  std::vector<std::vector<Point>> paths;
  for (const Curve& c : kCurves) paths.push_back(curve_path(a, b, *this, c.K));
  std::vector<Label> placed;
  const Label legend = legend_layout(cr, a, this->legend(b), font()).box;
  // Every mark drawn: a label stands nearer its own mark than any other, and on no other
  // mark's dot or dashed line.
  std::vector<Point> marks;
  for (const Curve& c : kCurves)
    if (const std::optional<Crossing> x = crossing(b, threshold(), c)) marks.push_back({a.to_x(x->level), a.to_y(x->at)});
  auto distance = [](const Label& l, Point p) {
    return std::hypot(p.x - std::clamp(p.x, l.x, l.x + l.w), p.y - std::clamp(p.y, l.y, l.y + l.h));
  };
  const double k = font() / 12;  // offsets as large as the text
  cairo_save(cr);
  use_font(cr, font(), true);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (const Curve& c : kCurves) {
    const std::optional<Crossing> x = crossing(b, threshold(), c);
    if (!x) continue;
    cairo_text_extents_t te;
    cairo_text_extents(cr, x->label.c_str(), &te);
    const double w = te.x_advance, h = fe.ascent + fe.descent;
    const Point mark{a.to_x(x->level), a.to_y(x->at)};
    auto free = [&](const Label& l, bool strict) {
      if (l.x < a.x + 2 || l.y < a.y + 2 || l.x + l.w > a.x + a.w - 2 || l.y + l.h > a.y + a.h - 2) return false;
      if (overlap(l, legend)) return false;
      for (const Label& p : placed)
        if (overlap(l, p)) return false;
      const double own = distance(l, mark);
      if (own < 7 * k) return false;  // clear of the mark's dot
      for (const Point& other : marks) {
        if (other.x == mark.x && other.y == mark.y) continue;
        if (strict && distance(l, other) <= own) return false;  // as near another mark
        if (strict && crosses(other, {other.x, a.y + a.h}, l, 2)) return false;  // on its dashed line
      }
      for (const auto& path : paths)
        for (std::size_t i = 1; i < path.size(); ++i)
          if (crosses(path[i - 1], path[i], l, 3)) return false;
      return true;
    };
    // Beside the mark, then ever further down or up its dashed line, right of it first,
    // then left of it, then over it.
    // First where it stands nearer its own mark than any other; failing that, anywhere free.
    // Failing that too, below the mark. A label not nearest its own mark gets a leader.
    std::optional<Label> found;
    for (bool strict : {true, false})
      for (double dy = 8 * k; !found && dy < a.h; dy += h / 2)
        for (double sy : {1.0, -1.0})
          for (double left : {0.0, 1.0, 0.25, 0.75, 0.5}) {
            const Label l{x->label, mark.x + 6 * k - left * (w + 12 * k), sy > 0 ? mark.y + dy : mark.y - dy - h, w, h, !strict};
            if (!found && free(l, strict)) found = l;
          }
    placed.push_back(found.value_or(Label{x->label, mark.x + 6 * k, mark.y + 8 * k, w, h, true}));
  }
  cairo_restore(cr);
  return placed;
}

}  // namespace plot
