#pragma once
// What both kinds of curves draw with: a count curve through the rows, dashed guides,
// the legend, the picture's colours and its number texts.
#include <cairo.h>

#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/colour_map.h"
#include "plot/curve_block.h"
#include "plot/text_fit.h"

namespace plot {

class Curves;

// Colours of the picture's marks.
inline constexpr double kCrossingRgb[3] = {0.85, 0.10, 0.10};  // B, BL, BR; the count at BALL
inline constexpr Rgb kCrossing{kCrossingRgb[0], kCrossingRgb[1], kCrossingRgb[2]};
inline constexpr Rgb kCurveColours[3] = {{0.20, 0.05, 0.35}, {0.13, 0.57, 0.55}, {0.85, 0.55, 0.05}};  // CUMG, -, +
inline constexpr Rgb kGuide{0.3, 0.3, 0.3};  // the threshold and BALL
inline constexpr double kShortDash[] = {4, 3};
inline constexpr double kLongDash[] = {8, 4};

struct Point {
  double x, y;
};

// A label of the picture and the box its text takes (x, y: the top left corner). A
// label that stands as near another mark as its own is joined to its own by a line.
struct Label {
  std::string text;
  double x, y, w, h;
  bool leader = false;
};

// Whether the segment from p to q passes through the box grown by `margin`.
bool crosses(Point p, Point q, const Label& box, double margin);
// Whether any segment of the paths passes through the box grown by `margin`.
bool crosses_any(const std::vector<std::vector<Point>>& paths, const Label& box, double margin);
// Whether two boxes overlap.
bool overlap(const Label& a, const Label& b);
// The box of a dot of radius r at p, as a closed path (for crosses_any).
std::vector<Point> dot_outline(Point p, double r);

// The count of row j on the curve CUMG + K sqrt(CUMG) (K = 0: CUMG itself).
double height(const CurveBlock& b, std::size_t j, int K);
// That curve through the rows on the picture, each segment straight in counts.
std::vector<Point> curve_path(const PlotArea& a, const CurveBlock& b, const Curves& c, int K);
// The radius of a row's dot on that curve, at the curves' mark scale.
double row_dot(const Curves& c, int K);
// The curve as a line with a dot at each row; the width at the curves' mark scale.
void draw_curve(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const Curves& c, int K, Rgb colour, double width);
// A straight line of width 1.2 (0.5 at least) with the dash pattern, both times `scale`.
void dashed_line(cairo_t* cr, Rgb colour, const double (&dash)[2], Point from, Point to, double scale = 1);
void set_colour(cairo_t* cr, Rgb c);

// A value as the picture writes it: "%.6g", or with four decimals as the result files.
std::string number(double v);
std::string fixed4(double v);

// A line of the legend: a short stroke as the picture draws the line it names (its
// colour, width and dashes), and the text.
struct LegendLine {
  Rgb colour;
  std::string text;
  double width = 2.5;
  bool dashed = false;
};
// Where the legend's stroke of a line lies: from (x0, y) to (x1, y).
struct Stroke {
  double x0, x1, y;
};
// The corner of the plot area a legend stands in.
enum class Corner { top_right, top_left, bottom_left, bottom_right };
// The legend measured in the picture's font of size f: in a corner of the plot area, as
// wide as its longest text, each text shrunk or wrapped to stay inside the area; its
// strokes `marks` times the lines' widths.
struct LegendLayout {
  Label box;
  std::vector<Stroke> strokes;
  std::vector<FittedText> texts;
  double marks = 1, font = 12;
};
LegendLayout legend_layout(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines, double f,
                           Corner corner = Corner::top_right, double marks = 1);
// Draws the legend where the layout puts it.
void draw_legend(cairo_t* cr, const LegendLayout& l, const std::vector<LegendLine>& lines);

}  // namespace plot
