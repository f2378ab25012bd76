/*
 * Plots the cumulative counts CUMG against the class values GI, with a dashed guide at BALL and a
 * dot at the count there. The block holds T but not that count, so counts, draw and legend each
 * work it back as TMAX/T. A block without a result line has no T: it keeps its curve and guide,
 * and loses the dot.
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
  if (b.result.empty()) return std::nullopt;
  return b.result[2];
}

}  // namespace

Range PeriodCurves::x_range(const CurveBlock& b) const {
  // BALL may lie outside the classes, so the range stretches to it: rows from 5 to 9 with BALL 4
  // give 4 to 9. The block must have a row, since size() - 1 wraps on none.
  const double ball = parameter(fanlir::kBALL);
  return {std::min(row_x(b, 0), ball), std::max(row_x(b, b.CUMG.size() - 1), ball)};
}

std::vector<double> PeriodCurves::counts(const CurveBlock& b) const {
  std::vector<double> counts(b.CUMG.begin(), b.CUMG.end());
  // With TMAX 50 and T 10 this adds 5, the height of the dot.
  if (const std::optional<double> T = period(b)) counts.push_back(parameter(fanlir::kTMAX) / *T);
  return counts;
}

void PeriodCurves::draw(cairo_t* cr, const PlotArea& a, const CurveBlock& b) const {
  const double ball = parameter(fanlir::kBALL);
  draw_curve(cr, a, b, *this, 0, kCurve, 2.5);
  dashed_line(cr, kGuide, kLongDash, {a.to_x(ball), a.y}, {a.to_x(ball), a.y + a.h});
  const std::optional<double> T = period(b);
  if (!T) return;
  const double s = parameter(fanlir::kTMAX) / *T;
  if (b.GI[0] - ball >= kSml)  // the point assumed before row 1
    dashed_line(cr, kCurve, kLongDash, {a.to_x(ball), a.to_y(b.CUMG[0])}, {a.to_x(b.GI[0]), a.to_y(b.CUMG[0])});
  const double px = a.to_x(ball), py = a.to_y(s);
  set_colour(cr, kCrossing);
  cairo_arc(cr, px, py, 6 * font() / 12, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  use_font(cr, font(), true);
  // Right of the mark, or left of it where the text would leave the plot area.
  const std::string text = "s = " + number(s) + ",  T = " + number(*T);
  // The 9 clears the dot and the 4 keeps the text off the area's edge.
  const bool right = px + 9 + text_width(cr, text) <= a.x + a.w - 4;
  draw_text(cr, right ? px + 9 : px - 9, py - 6, text, right ? Align::start : Align::end, Align::end);
}

std::vector<LegendLine> PeriodCurves::legend(const CurveBlock& b) const {
  const double ball = parameter(fanlir::kBALL);
  std::vector<LegendLine> lines{{kCurve, "CUMG against the class values GI"}, {kGuide, "BALL = " + number(ball), 1.2, true}};
  const std::optional<double> T = period(b);
  if (!T) {
    lines.push_back({kCrossing, "no class lies above BALL: no result line"});
    return lines;
  }
  // The same test as in draw, so this entry appears only with its dashed line.
  if (b.GI[0] - ball >= kSml) lines.push_back({kCurve, "the count of row 1 assumed before it", 1.2, true});
  const double s = parameter(fanlir::kTMAX) / *T;
  lines.push_back({kCrossing, "count at BALL s = TMAX/T = " + number(s) + ",  T = " + number(*T)});
  return lines;
}

}  // namespace plot
