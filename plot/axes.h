#pragma once
// A plot's frame: the data ranges mapped onto a rectangle of the picture, tick marks at
// round values, labels and text through cairo's fonts.
#include <cairo.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct Range {
  double lo, hi;
};

// Round tick values (steps of 1, 2, 2.5 or 5 times a power of ten) inside the range,
// about `target` of them.
std::vector<double> linear_ticks(Range r, int target);
// The round ticks of the finest step (1, 2, 2.5 or 5 times a power of ten) at which the
// labels' extents along an axis of `length` (`extents` gives them, for the ticks) leave
// at least `gap` between neighbours, and the ticks lie `spacing` apart at least; one
// tick when none fits.
std::vector<double> spaced_ticks(Range r, double length, double gap,
                                 const std::function<std::vector<double>(const std::vector<double>&)>& extents,
                                 double spacing = 0);
// Ticks of a logarithmic axis over positive values: the powers of ten over three decades
// or more (every k-th of more than ten), else 1-2-5 steps when that gives three or more,
// else round values as on a linear axis (a range under a decade).
std::vector<double> log_ticks(Range r);
// The ticks as text: a linear axis's all with the decimals the finest needs, a
// logarithmic axis's each with its own (up to 6).
std::vector<std::string> tick_labels(const std::vector<double>& ticks, bool log);
// Ticks as degrees with a hemisphere's suffix of h (values above 0, below): "8°E", "9°W",
// "0°"; plain tick labels when h[0] is empty.
std::vector<std::string> with_hemisphere(const std::vector<double>& ticks, const std::array<std::string, 2>& h);

// A rectangle of the picture (x, y of its top left corner) showing the data ranges.
struct PlotArea {
  double x, y, w, h;
  Range xr, yr;
  bool log_y = false;

  double to_x(double v) const { return x + (v - xr.lo) / (xr.hi - xr.lo) * w; }
  double to_y(double v) const;
};

enum class Align { start, centre, end };

// Sets the font: the sans-serif face Debian installs with cairo's font configuration.
void use_font(cairo_t* cr, double size, bool bold = false);
// Draws text with its anchor at (x, y): horizontally at its start, centre or end, and
// vertically at its top, middle or baseline-bottom.
void draw_text(cairo_t* cr, double x, double y, std::string_view text, Align h, Align v);
// What the axes write: their labels, the tick texts' font size, and for degrees the
// suffixes of values above and below 0 ("°E", "°W"; the sign then left out).
struct AxisText {
  std::string x_label, y_label;
  double font = 12;
  std::array<std::string, 2> x_hemisphere, y_hemisphere;
  double tick_spacing = 4.5;  // ems between an axis's ticks at least (three quarters of it up)
};
// The frame, ticks, tick labels and axis labels of the area (the y label turned upright),
// the labels fitted to the area's sides.
void draw_axes(cairo_t* cr, const PlotArea& a, const AxisText& text);
void draw_axes(cairo_t* cr, const PlotArea& a, std::string_view x_label, std::string_view y_label);

}  // namespace plot
