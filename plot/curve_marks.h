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

// The count of row j on the curve CUMG + K sqrt(CUMG) (K = 0: CUMG itself).
double height(const CurveBlock& b, std::size_t j, int K);
// That curve through the rows on the picture, each segment straight in counts.
std::vector<Point> curve_path(const PlotArea& a, const CurveBlock& b, const Curves& c, int K);
// The curve as a line with a dot at each row.
void draw_curve(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const Curves& c, int K, Rgb colour, double width);
// A straight line of width 1.2 with the dash pattern.
void dashed_line(cairo_t* cr, Rgb colour, const double (&dash)[2], Point from, Point to);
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
// The legend measured in the picture's font of size f: at the top right of the plot area,
// as wide as its longest text, each text shrunk or wrapped to stay inside the area.
struct LegendLayout {
  Label box;
  std::vector<Stroke> strokes;
  std::vector<FittedText> texts;
};
LegendLayout legend_layout(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines, double f);
// Draws the legend there.
void draw_legend(cairo_t* cr, const PlotArea& a, const std::vector<LegendLine>& lines, double f);

}  // namespace plot
