#include "plot/level_curves.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "plot/text_fit.h"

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

// A thin line in the marks' colour from the label's box to the edge of its mark's dot.
void draw_leader(cairo_t* cr, const Label& l, Point mark, double dot, double k) {
  const Point to{std::clamp(mark.x, l.x, l.x + l.w), std::clamp(mark.y, l.y, l.y + l.h)};
  const double d = std::hypot(to.x - mark.x, to.y - mark.y);
  if (d <= dot + 2 * k) return;
  const Point from{mark.x + (to.x - mark.x) * dot / d, mark.y + (to.y - mark.y) * dot / d};
  set_colour(cr, kCrossing);
  cairo_set_line_width(cr, std::max(0.5, 0.8 * k));  // no thinner than print shows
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

std::vector<std::vector<Point>> LevelCurves::ink(const PlotArea& a, const CurveBlock& b) const {
  std::vector<std::vector<Point>> paths;
  for (const Curve& c : kCurves) {
    paths.push_back(curve_path(a, b, *this, c.K));
    for (std::size_t j = 0; j < b.CUMG.size(); ++j)
      paths.push_back(dot_outline({a.to_x(row_x(b, j)), a.to_y(height(b, j, c.K))}, row_dot(*this, c.K)));
  }
  paths.push_back({{a.x, a.to_y(threshold())}, {a.x + a.w, a.to_y(threshold())}});
  for (const Curve& c : kCurves)
    if (const std::optional<Crossing> x = crossing(b, threshold(), c)) {
      const Point mark{a.to_x(x->level), a.to_y(x->at)};
      paths.push_back({mark, {mark.x, a.y + a.h}});
      paths.push_back(dot_outline(mark, mark_radius()));
    }
  return paths;
}

void LevelCurves::draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const std::optional<Label>& legend) const {
  const ScratchContext scratch;  // placed as the layout measures, on any surface
  const std::vector<Label> labels = crossing_labels(scratch.cr, a, b, legend);
  for (const Curve& c : kCurves) draw_curve(cr, a, b, *this, c.K, c.colour, curve_width(c));
  dashed_line(cr, kGuide, kLongDash, {a.x, a.to_y(threshold())}, {a.x + a.w, a.to_y(threshold())}, marks());
  std::vector<Point> marks;  // each crossing's, in the labels' order
  for (const Curve& c : kCurves)
    if (const std::optional<Crossing> x = crossing(b, threshold(), c)) {
      const Point mark{a.to_x(x->level), a.to_y(x->at)};
      dashed_line(cr, kCrossing, kShortDash, mark, {mark.x, a.y + a.h}, this->marks());
      cairo_arc(cr, mark.x, mark.y, mark_radius(), 0, 2 * std::numbers::pi);
      cairo_fill(cr);
      marks.push_back(mark);
    }
  assert(marks.size() == labels.size());
  use_font(cr, font(), true);
  for (const Label& l : labels) draw_text(cr, l.x, l.y, l.text, Align::start, Align::start);
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i].leader) draw_leader(cr, labels[i], marks[i], mark_radius(), this->marks());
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

std::vector<Label> LevelCurves::crossing_labels(cairo_t* cr, const PlotArea& a, const CurveBlock& b,
                                             const std::optional<Label>& legend) const {
  const std::vector<std::vector<Point>> paths = ink(a, b);
  std::vector<Label> placed;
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
  unhinted_metrics(cr);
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
    // pass 0: nearest its own mark; 1: anywhere clear of the ink; 2: over a curve at
    // worst, but inside the area and clear of the legend and the other labels.
    auto free = [&](const Label& l, int pass) {
      if (l.x < a.x + 2 || l.y < a.y + 2 || l.x + l.w > a.x + a.w - 2 || l.y + l.h > a.y + a.h - 2) return false;
      if (legend && overlap(l, *legend)) return false;
      for (const Label& p : placed)
        if (overlap(l, p)) return false;
      const double own = distance(l, mark);
      if (own < mark_radius() + k) return false;  // clear of the mark's dot
      if (pass == 0)
        for (const Point& other : marks)
          if ((other.x != mark.x || other.y != mark.y) && distance(l, other) <= own) return false;  // as near another mark
      return pass == 2 || !crosses_any(paths, l, 1.5 * k);
    };
    // Beside the mark, then ever further down or up its dashed line, right of it first,
    // then left of it, then over it. A label not nearest its own mark gets a leader.
    std::optional<Label> found;
    for (int pass = 0; pass < 3 && !found; ++pass)
      for (double dy = mark_radius() + 2 * k; !found && dy < a.h; dy += h / 4)
        for (double sy : {1.0, -1.0})
          for (double left : {0.0, 1.0, 0.25, 0.75, 0.5}) {
            const double dx = mark_radius();
            const Label l{x->label, mark.x + dx - left * (w + 2 * dx), sy > 0 ? mark.y + dy : mark.y - dy - h, w, h, pass > 0};
            if (!found && free(l, pass)) found = l;
          }
    // No room at all: below the mark, kept inside the area.
    Label fallback{x->label, std::clamp(mark.x + 6 * k, a.x + 2, std::max(a.x + 2, a.x + a.w - 2 - w)),
                   std::clamp(mark.y + 8 * k, a.y + 2, std::max(a.y + 2, a.y + a.h - 2 - h)), w, h, true};
    placed.push_back(found.value_or(fallback));
  }
  cairo_restore(cr);
  return placed;
}

double LevelCurves::mark_radius() const { return 6 * marks(); }

}  // namespace plot
