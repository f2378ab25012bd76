#pragma once
// The curves of one block, drawn with what the program computes for it: DREVOK's three
// curves, threshold and crossings B, BL, BR, or FANLIR's cumulative curve, BALL and the
// interpolated count and T.
#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/colour_map.h"
#include "plot/curve_block.h"

namespace plot {

struct CurveRequest {
  std::string table_file;
  std::string output;
  BlockChoice block;
  std::optional<CurveQuestion> question;  // from the command line
  std::optional<std::string> control;     // or from DREVOK.DAT / FANLIR.DAT
  std::optional<std::string> title;
};

// Reads the block and writes its plot; PNG, SVG or PDF by the output's extension.
void draw_curves(const CurveRequest& request);

// The plot area of a block's picture: class values across, counts on a logarithmic
// axis up.
PlotArea curve_area(const CurveBlock& b, const CurveQuestion& q);

// A label of the picture and the box its text takes (x, y: the top left corner).
struct Label {
  std::string text;
  double x, y, w, h;
};
// The labels of DREVOK's crossings B, BL and BR (those drawn), each placed beside its
// mark where it crosses no curve, no other label and not the legend. `cr` measures the
// text in the picture's font.
std::vector<Label> crossing_labels(cairo_t* cr, const PlotArea& a, const CurveBlock& b, const CurveQuestion& q);

// What the picture says of values that the table file leaves to the file before it:
// where the block's values come from; empty when the file leaves none. `control`: the
// control file given, if any.
std::string carried_note(const CurveBlock& b, const std::optional<std::string>& control);

// A line of the legend: a short stroke as the picture draws the line it names (its
// colour, width and dashes), and the text.
struct LegendLine {
  Rgb colour;
  std::string text;
  double width = 2.5;
  bool dashed = false;
};
// Where the legend's stroke of line i (from 0) lies: from (x0, y) to (x1, y).
struct Stroke {
  double x0, x1, y;
};
Stroke legend_stroke(const PlotArea& a, int i);

// Colours of the picture's marks.
inline constexpr double kCrossingRgb[3] = {0.85, 0.10, 0.10};  // B, BL, BR; the count at BALL
inline constexpr Rgb kCurveColours[3] = {{0.20, 0.05, 0.35}, {0.13, 0.57, 0.55}, {0.85, 0.55, 0.05}};  // CUMG, -, +

}  // namespace plot
