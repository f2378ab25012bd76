/*
 * Draws a block's cumulative curve with a dashed upright line at BALL and, when the block has a
 * result, a filled mark on that line at height TMAX / T with a text beside it. The axis range, the
 * counts, the ink, the picture and the legend are each derived afresh from the same block and
 * parameters, so a change to what is drawn has to be made in each of them. Drawing calls the ink
 * method to learn which lines its text must keep clear of.
 */
#include "plot/period_curves.h"

#include <algorithm>
#include <numbers>
#include <optional>

#include "fanlir/description.h"
#include "plot/text_fit.h"

namespace plot {
namespace {

constexpr double kSml = 1.0E-6;
constexpr Rgb kCurve = kCurveColours[0];

// T, when the program writes a line for the block.
std::optional<double> period(const CurveBlock& b) {
  // A result that is not empty must hold at least three values, as T is read from the third.
  if (b.result.empty()) return std::nullopt;
  return b.result[2];
}

}  // namespace

// Takes the first and last rows as the ends, so GI must be in ascending order and hold at least
// one row. Rows from 4 to 7 with BALL 3 give 3 to 7.
Range PeriodCurves::x_range(const CurveBlock& b) const {
  const double ball = parameter(fanlir::kBALL);
  return {std::min(row_x(b, 0), ball), std::max(row_x(b, b.CUMG.size() - 1), ball)};
}

std::vector<double> PeriodCurves::counts(const CurveBlock& b) const {
  std::vector<double> counts(b.CUMG.begin(), b.CUMG.end());
  // The mark's height joins the curve's own counts: TMAX 100 and T 40 append 2.5.
  if (const std::optional<double> T = period(b)) counts.push_back(parameter(fanlir::kTMAX) / *T);
  return counts;
}

// Repeats the geometry of draw as outlines: a line drawn there but left out here could end up
// under the text.
std::vector<std::vector<Point>> PeriodCurves::ink(const PlotArea& a, const CurveBlock& b) const {
  const double ball = parameter(fanlir::kBALL);
  std::vector<std::vector<Point>> paths{curve_path(a, b, *this, 0), {{a.to_x(ball), a.y}, {a.to_x(ball), a.y + a.h}}};
  for (std::size_t j = 0; j < b.CUMG.size(); ++j) paths.push_back(dot_outline({a.to_x(row_x(b, j)), a.to_y(b.CUMG[j])}, row_dot(*this, 0)));
  const std::optional<double> T = period(b);
  if (!T) return paths;
  if (b.GI[0] - ball >= kSml) paths.push_back({{a.to_x(ball), a.to_y(b.CUMG[0])}, {a.to_x(b.GI[0]), a.to_y(b.CUMG[0])}});
  paths.push_back(dot_outline({a.to_x(ball), a.to_y(parameter(fanlir::kTMAX) / *T)}, 6 * marks()));
  return paths;
}

void PeriodCurves::draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const std::optional<Label>& legend) const {
  const double ball = parameter(fanlir::kBALL);
  draw_curve(cr, a, b, *this, 0, kCurve, 2.5);
  dashed_line(cr, kGuide, kLongDash, {a.to_x(ball), a.y}, {a.to_x(ball), a.y + a.h}, marks());
  const std::optional<double> T = period(b);
  if (!T) return;
  const double s = parameter(fanlir::kTMAX) / *T;
  if (b.GI[0] - ball >= kSml)  // the point assumed before row 1
    dashed_line(cr, kCurve, kLongDash, {a.to_x(ball), a.to_y(b.CUMG[0])}, {a.to_x(b.GI[0]), a.to_y(b.CUMG[0])}, marks());
  const double px = a.to_x(ball), py = a.to_y(s), r = 6 * marks();
  set_colour(cr, kCrossing);
  cairo_arc(cr, px, py, r, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  const ScratchContext scratch;  // placed as the layout measures, on any surface
  use_font(scratch.cr, font(), true);
  cairo_font_extents_t fe;
  cairo_font_extents(scratch.cr, &fe);
  // Beside the mark, right of it first, then left, above then below, ever further away,
  // clear of the ink and the legend; failing that, right of it or left where the text
  // would leave the plot area.
  const std::string text = "s = " + number(s) + ",  T = " + number(*T);
  const double w = text_width(scratch.cr, text), h = fe.ascent + fe.descent, k = font() / 12;
  const std::vector<std::vector<Point>> paths = ink(a, b);
  // A place is free when it keeps 2 units inside the plot area, misses the legend and stays 1.5 k
  // from the ink.
  auto free = [&](const Label& l) {
    if (l.x < a.x + 2 || l.y < a.y + 2 || l.x + l.w > a.x + a.w - 2 || l.y + l.h > a.y + a.h - 2) return false;
    return !(legend && overlap(l, *legend)) && !crosses_any(paths, l, 1.5 * k);
  };
  std::optional<Label> found;
  // d is the upright gap from the mark's centre to the text: with r 6, k 1 and h 16 it runs 8, 12,
  // 16 and on.
  for (double d = r + 2 * k; !found && d < a.h; d += h / 4)
    for (double left : {0.0, 1.0})
      for (double up : {1.0, 0.0}) {
        const Label l{text, left > 0 ? px - r - w : px + r, up > 0 ? py - d - h : py + d, w, h};
        // The inner loops run on after a hit, so the test of found keeps the first, preferred
        // place.
        if (!found && free(l)) found = l;
      }
  const bool right = px + r + w <= a.x + a.w - 4;
  const Label l = found.value_or(Label{text, right ? px + r : px - r - w, py - r - h, w, h});
  use_font(cr, font(), true);
  draw_text(cr, l.x, l.y, text, Align::start, Align::start);
}

std::vector<LegendLine> PeriodCurves::legend(const CurveBlock& b) const {
  const double ball = parameter(fanlir::kBALL);
  std::vector<LegendLine> lines{{kCurve, "CUMG against the class values GI"}, {kGuide, "BALL = " + number(ball), 1.2, true}};
  const std::optional<double> T = period(b);
  if (!T) {
    lines.push_back({kCrossing, "no class lies above BALL: no result line"});
    return lines;
  }
  // The same test as in draw, so the dashed line has an entry only when it is drawn.
  if (b.GI[0] - ball >= kSml) lines.push_back({kCurve, "the count of row 1 assumed before it", 1.2, true});
  const double s = parameter(fanlir::kTMAX) / *T;
  lines.push_back({kCrossing, "count at BALL s = TMAX/T = " + number(s) + ",  T = " + number(*T)});
  return lines;
}

}  // namespace plot
