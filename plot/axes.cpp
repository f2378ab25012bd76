/*
 * Chooses round tick values, turns them into labels and draws a plot's frame, ticks and titles
 * with cairo. The tick search for linear axes calls back into the drawing code to measure the
 * labels of each candidate set, so the font must be selected before it starts. The chosen values
 * then pass through the PlotArea mapping to page positions. The widest y label met while drawing
 * decides how far left the y title goes.
 */
#include "plot/axes.h"

#include "plot/text_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace plot {
namespace {

// Length of a tick mark at font size 12; draw_axes scales it with the font.
constexpr double kTick = 5.0;

// Rounds span / target up to 1, 2, 2.5, 5 or 10 times a power of ten. A span of 12 with target 5
// gives 2.4 and so 2.5; a span of 37 gives 7.4 and so 10. The span must be positive for the
// logarithm.
double nice_step(double span, int target) {
  double raw = span / target;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (m * p >= raw) return m * p;
  return 10.0 * p;
}

// The multiples of the step inside the range.
std::vector<double> ticks_at(Range r, double step) {
  std::vector<double> ticks;
  // Each value is k * step, so rounding errors do not add up. The slack of a billionth of a step
  // keeps end values that rounding pushes out: 3 * 0.1 lies just above 0.3 but still counts in a
  // range ending at 0.3.
  for (double k = std::ceil(r.lo / step - 1e-9); k * step <= r.hi + step * 1e-9; k += 1) {
    double v = k * step;
    // Also turns the negative zero that ceil gives for a start such as -0.5 into a plain zero.
    ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

}  // namespace

std::vector<double> linear_ticks(Range r, int target) {
  // Written as a negation so that a NaN bound also ends here, with a single tick.
  if (!(r.hi - r.lo > 0)) return {r.lo};
  return ticks_at(r, nice_step(r.hi - r.lo, target));
}

std::vector<double> spaced_ticks(Range r, double length, double gap,
                                 const std::function<std::vector<double>(const std::vector<double>&)>& extents,
                                 double spacing) {
  const double span = r.hi - r.lo;
  if (!(span > 0) || !(length > 0)) return {r.lo};
  // The search starts near a thousandth of the span and tries ever larger steps, so the first set
  // that fits is the densest. For 0 to 50 it starts at 0.01, and 0.5, with 101 ticks, is the first
  // step not skipped by the limit of 200.
  double p = std::pow(10.0, std::floor(std::log10(span / 1000)));
  for (int decade = 0; decade < 8; ++decade, p *= 10)
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
      const std::vector<double> ticks = ticks_at(r, m * p);
      // Larger steps would not add ticks, so the search ends here; with no multiple inside the
      // range, its midpoint stands in.
      if (ticks.size() <= 1) return ticks.empty() ? std::vector<double>{(r.lo + r.hi) / 2} : ticks;
      if (ticks.size() > 200) continue;
      // The callback must return one extent for each tick, in the same order.
      const std::vector<double> e = extents(ticks);
      bool apart = true;
      // Neighbours need half of each label plus the gap between their centres, and at least the
      // spacing. Labels 20 and 30 wide with a gap of 12 need 37, so ticks 40 apart pass.
      for (std::size_t i = 1; i < ticks.size() && apart; ++i)
        apart = (ticks[i] - ticks[i - 1]) / span * length >= std::max((e[i] + e[i - 1]) / 2 + gap, spacing);
      if (apart) return ticks;
    }
  return {r.lo};
}

std::vector<double> log_ticks(Range r) {
  if (!(r.lo > 0) || !(r.hi > r.lo)) return {r.lo};
  std::vector<double> decades, steps;
  const double first = std::floor(std::log10(r.lo)), last = std::ceil(std::log10(r.hi));
  for (double e = first; e <= last; e += 1)
    for (double m : {1.0, 2.0, 5.0}) {
      const double v = m * std::pow(10.0, e);
      // The tolerance is relative because the values may span many magnitudes.
      if (v < r.lo * (1 - 1e-9) || v > r.hi * (1 + 1e-9)) continue;
      steps.push_back(v);
      if (m == 1.0) decades.push_back(v);
    }
  // Powers of ten over three decades or more, every k-th one when there are many.
  if (decades.size() >= 3) {
    // Rounds up a tenth of the count, so at most ten remain: 25 powers give k = 3 and nine ticks.
    const std::size_t k = (decades.size() + 9) / 10;
    std::vector<double> ticks;
    for (std::size_t i = 0; i < decades.size(); i += k) ticks.push_back(decades[i]);
    return ticks;
  }
  if (steps.size() >= 3) return steps;
  // Under a decade or so: round values, as on a linear axis.
  std::vector<double> ticks;
  // A range of 3 to 4, for instance, holds no 1, 2 or 5 step and gets ticks 0.2 apart.
  for (double v : linear_ticks(r, 5))
    if (v > 0) ticks.push_back(v);
  return ticks;
}

namespace {

// The fewest decimals (up to 6) that write v exactly.
int decimals_of(double v) {
  for (int d = 0; d < 6; ++d) {
    const double p = std::pow(10.0, d);
    // The tolerance absorbs binary rounding: 2.5 fails with no decimals, since it rounds to 3, and
    // passes with one.
    if (std::fabs(std::round(v * p) / p - v) <= 1e-9 * std::max(1.0, std::fabs(v))) return d;
  }
  return 6;
}

}  // namespace

std::vector<std::string> tick_labels(const std::vector<double>& ticks, bool log) {
  int common = 0;
  for (double t : ticks) common = std::max(common, decimals_of(t));
  std::vector<std::string> labels;
  for (double t : ticks) {
    char buf[64];
    // Linear labels share the largest number of decimals, as in 0.0, 0.5, 1.0, while log labels
    // take their own, as in 0.1, 1, 10. The test for zero keeps a negative zero from printing a
    // minus sign.
    std::snprintf(buf, sizeof buf, "%.*f", log ? decimals_of(t) : common, t == 0 ? 0.0 : t);
    labels.emplace_back(buf);
  }
  return labels;
}

double PlotArea::to_y(double v) const {
  // Page y grows downward, so yr.lo lands on the bottom edge y + h and yr.hi on the top edge y.
  if (!log_y) return y + h - (v - yr.lo) / (yr.hi - yr.lo) * h;
  if (!(v > 0)) return y + h + 1e4;  // below the axis, cut off by the clip
  return y + h - (std::log10(v) - std::log10(yr.lo)) / (std::log10(yr.hi) - std::log10(yr.lo)) * h;
}

void use_font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Uses the font already set on the context, so use_font must come first.
void draw_text(cairo_t* cr, double x, double y, std::string_view text, Align h, Align v) {
  std::string s(text);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, s.c_str(), &te);
  cairo_font_extents(cr, &fe);
  double dx = h == Align::start ? 0 : h == Align::centre ? -te.x_advance / 2 : -te.x_advance;
  // Cairo places text by its baseline. With ascent 12 and descent 4, centring puts the baseline 4
  // below the point.
  double dy = v == Align::start ? fe.ascent : v == Align::centre ? (fe.ascent - fe.descent) / 2 : 0;
  cairo_move_to(cr, x + dx, y + dy);
  cairo_show_text(cr, s.c_str());
}

// The suffix replaces the sign: -30 becomes 30 followed by h[1], and zero takes a degree sign. An
// empty h[0] selects plain signed labels.
std::vector<std::string> with_hemisphere(const std::vector<double>& ticks, const std::array<std::string, 2>& h) {
  std::vector<double> magnitudes;
  for (double t : ticks) magnitudes.push_back(std::fabs(t));
  std::vector<std::string> labels = tick_labels(magnitudes, false);
  if (h[0].empty()) return tick_labels(ticks, false);
  for (std::size_t i = 0; i < ticks.size(); ++i)
    labels[i] += ticks[i] > 0 ? h[0] : ticks[i] < 0 ? h[1] : std::string("\u00b0");
  return labels;
}

void draw_axes(cairo_t* cr, const PlotArea& a, const AxisText& text) {
  const double f = text.font, k = f / 12, tick = kTick * k;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_stroke(cr);
  use_font(cr, f);

  // As many round ticks as leave an em between their labels across and more than half a
  // line up, and lie as far apart as the text asks.
  const std::vector<double> xt = spaced_ticks(a.xr, a.w, f, [&](const std::vector<double>& ticks) {
    // Measures the labels exactly as they will be drawn, suffix included.
    std::vector<double> widths;
    for (const std::string& l : with_hemisphere(ticks, text.x_hemisphere)) widths.push_back(text_width(cr, l));
    return widths;
  }, text.tick_spacing * f);
  const std::vector<std::string> xl = with_hemisphere(xt, text.x_hemisphere);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (std::size_t i = 0; i < xt.size(); ++i) {
    const double px = a.to_x(xt[i]);
    cairo_move_to(cr, px, a.y + a.h);
    cairo_line_to(cr, px, a.y + a.h + tick);
    cairo_stroke(cr);
    draw_text(cr, px, a.y + a.h + tick + 3 * k, xl[i], Align::centre, Align::start);
  }
  const std::vector<double> yt =
      a.log_y ? log_ticks(a.yr) : spaced_ticks(a.yr, a.h, fe.height / 2 + f * 0.5, [&](const std::vector<double>& ticks) {
        // Labels stacked up the axis need only their line height, which is the same for each.
        return std::vector<double>(ticks.size(), fe.height);
      }, text.tick_spacing * f * 0.75);
  const std::vector<std::string> yl = a.log_y ? tick_labels(yt, true) : with_hemisphere(yt, text.y_hemisphere);
  double label_width = 0;
  for (std::size_t i = 0; i < yt.size(); ++i) {
    const double py = a.to_y(yt[i]);
    cairo_move_to(cr, a.x, py);
    cairo_line_to(cr, a.x - tick, py);
    cairo_stroke(cr);
    cairo_text_extents_t te;
    cairo_text_extents(cr, yl[i].c_str(), &te);
    label_width = std::max(label_width, te.x_advance);
    draw_text(cr, a.x - tick - 3 * k, py, yl[i], Align::end, Align::centre);
  }

  const FittedText xlabel = fit_text(cr, text.x_label, a.w, f * 13 / 12);
  for (std::size_t i = 0; i < xlabel.lines.size(); ++i) {
    // Set again for the title, whose fitted size can differ from that of the tick labels.
    use_font(cr, xlabel.size);
    draw_text(cr, a.x + a.w / 2, a.y + a.h + tick + 20 * k + xlabel.line_height * static_cast<double>(i),
              xlabel.lines[i], Align::centre, Align::start);
  }
  const FittedText ylabel = fit_text(cr, text.y_label, a.h, f * 13 / 12);
  cairo_save(cr);
  // Left of the tick labels, but never past the page's left edge.
  const double room_left = a.x - tick - label_width - 10 * k;
  cairo_translate(cr, std::max(room_left, ylabel.height()), a.y + a.h / 2);
  // After this turn x runs up the page and y runs to the right, so the negative offsets below put
  // earlier lines further left and the last line's baseline at the origin.
  cairo_rotate(cr, -std::numbers::pi / 2);
  use_font(cr, ylabel.size);
  const double n = static_cast<double>(ylabel.lines.size());
  for (std::size_t i = 0; i < ylabel.lines.size(); ++i)
    draw_text(cr, 0, -ylabel.line_height * (n - 1 - static_cast<double>(i)), ylabel.lines[i], Align::centre, Align::end);
  cairo_restore(cr);
  cairo_restore(cr);
}

void draw_axes(cairo_t* cr, const PlotArea& a, std::string_view x_label, std::string_view y_label) {
  AxisText t;
  t.x_label = x_label;
  t.y_label = y_label;
  draw_axes(cr, a, t);
}

}  // namespace plot
