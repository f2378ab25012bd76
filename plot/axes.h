#pragma once
// A plot's frame: the data ranges mapped onto a rectangle of the picture, tick marks at
// round values, labels and text through cairo's fonts.
#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

namespace plot {

struct Range {
  double lo, hi;
};

// Round tick values (steps of 1, 2 or 5 times a power of ten) inside the range, about
// `target` of them.
std::vector<double> linear_ticks(Range r, int target);
// The powers of ten inside a range of positive values; with fewer than two, 1-2-5 steps.
std::vector<double> log_ticks(Range r);
// A tick value as text with no more decimals than the ticks' spacing needs.
std::string tick_label(double value, double spacing);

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
// The frame, ticks, tick labels and axis labels of the area (the y label turned upright).
void draw_axes(cairo_t* cr, const PlotArea& a, std::string_view x_label, std::string_view y_label);

}  // namespace plot
