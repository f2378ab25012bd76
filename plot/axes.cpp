#include "plot/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace plot {
namespace {

constexpr double kTick = 5.0;

double nice_step(double span, int target) {
  double raw = span / target;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * p >= raw) return m * p;
  return 10.0 * p;
}

}  // namespace

std::vector<double> linear_ticks(Range r, int target) {
  std::vector<double> ticks;
  double span = r.hi - r.lo;
  if (!(span > 0)) return {r.lo};
  double step = nice_step(span, target);
  for (double k = std::ceil(r.lo / step - 1e-9); k * step <= r.hi + step * 1e-9; k += 1) {
    double v = k * step;
    ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

std::vector<double> log_ticks(Range r) {
  std::vector<double> ticks;
  for (double e = std::ceil(std::log10(r.lo) - 1e-9); std::pow(10.0, e) <= r.hi * (1 + 1e-9); e += 1)
    ticks.push_back(std::pow(10.0, e));
  if (ticks.size() >= 2) return ticks;
  ticks.clear();
  for (double e = std::floor(std::log10(r.lo)); std::pow(10.0, e) <= r.hi; e += 1)
    for (double m : {1.0, 2.0, 5.0}) {
      double v = m * std::pow(10.0, e);
      if (v >= r.lo * (1 - 1e-9) && v <= r.hi * (1 + 1e-9)) ticks.push_back(v);
    }
  return ticks;
}

std::string tick_label(double value, double spacing) {
  int decimals = spacing > 0 ? static_cast<int>(std::ceil(-std::log10(spacing) - 1e-9)) : 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

double PlotArea::to_y(double v) const {
  if (!log_y) return y + h - (v - yr.lo) / (yr.hi - yr.lo) * h;
  if (!(v > 0)) return y + h + 1e4;  // below the axis, cut off by the clip
  return y + h - (std::log10(v) - std::log10(yr.lo)) / (std::log10(yr.hi) - std::log10(yr.lo)) * h;
}

void use_font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void draw_text(cairo_t* cr, double x, double y, std::string_view text, Align h, Align v) {
  std::string s(text);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, s.c_str(), &te);
  cairo_font_extents(cr, &fe);
  double dx = h == Align::start ? 0 : h == Align::centre ? -te.x_advance / 2 : -te.x_advance;
  double dy = v == Align::start ? fe.ascent : v == Align::centre ? (fe.ascent - fe.descent) / 2 : 0;
  cairo_move_to(cr, x + dx, y + dy);
  cairo_show_text(cr, s.c_str());
}

void draw_axes(cairo_t* cr, const PlotArea& a, std::string_view x_label, std::string_view y_label) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_stroke(cr);
  use_font(cr, 12);

  std::vector<double> xt = linear_ticks(a.xr, 8);
  double xs = xt.size() > 1 ? xt[1] - xt[0] : 1;
  for (double v : xt) {
    double px = a.to_x(v);
    cairo_move_to(cr, px, a.y + a.h);
    cairo_line_to(cr, px, a.y + a.h + kTick);
    cairo_stroke(cr);
    draw_text(cr, px, a.y + a.h + kTick + 3, tick_label(v, xs), Align::centre, Align::start);
  }
  std::vector<double> yt = a.log_y ? log_ticks(a.yr) : linear_ticks(a.yr, 8);
  double ys = yt.size() > 1 ? yt[1] - yt[0] : 1;
  double label_width = 0;
  for (double v : yt) {
    double py = a.to_y(v);
    cairo_move_to(cr, a.x, py);
    cairo_line_to(cr, a.x - kTick, py);
    cairo_stroke(cr);
    std::string text = tick_label(v, a.log_y ? std::min(v, ys) : ys);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    label_width = std::max(label_width, te.x_advance);
    draw_text(cr, a.x - kTick - 3, py, text, Align::end, Align::centre);
  }

  use_font(cr, 13);
  draw_text(cr, a.x + a.w / 2, a.y + a.h + kTick + 22, x_label, Align::centre, Align::start);
  cairo_save(cr);
  cairo_translate(cr, a.x - kTick - label_width - 12, a.y + a.h / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  draw_text(cr, 0, 0, y_label, Align::centre, Align::end);
  cairo_restore(cr);
  cairo_restore(cr);
}

}  // namespace plot
