#pragma once
// The curves of one block, drawn with what the program computes for it, in a frame both
// programs' curves share: the title, the parameters, the program's result line, a note
// on values carried over from an earlier table file, the axes and the legend.
#include <cairo.h>

#include <optional>
#include <string>

#include "plot/axes.h"
#include "plot/curve_block.h"
#include "plot/curves.h"
#include "plot/figure_style.h"

namespace plot {

struct CurveRequest {
  std::string table_file;
  std::string output;
  BlockChoice block;
  std::optional<CurveQuestion> question;  // from the command line
  std::optional<std::string> control;     // or from the program's control file
  std::optional<std::string> title;
  FigureStyle figure;  // size, dpi, font, axis labels, legend shown
  const tables::Description* program = nullptr;  // the control file's; null: told by its name
};

// The size of a block's picture.
inline constexpr int kCurveWidth = 900, kCurveHeight = 600;

// Reads the block and writes its plot; PNG, SVG or PDF by the output's extension.
void draw_curves(const CurveRequest& request);

// Gives the curves the font and the size of marks of a page of the figure style: marks
// and lines as large as on the default page (kCurveWidth x kCurveHeight) times the
// square root of the page's area against it, from 0.35 to 1.5 times.
void style_curves(Curves& curves, const FigureStyle& fig);

// Draws the block's picture on a page of the figure style (default: kCurveWidth x
// kCurveHeight). `control`: the control file its question came from, if any. The
// curves are styled for the page (style_curves).
void draw_block_curves(cairo_t* cr, const CurveBlock& b, const Curves& curves, const std::string& title,
                       const std::optional<std::string>& control, const FigureStyle& fig = {});
// The picture's default title: the table file, the block's number and its header.
std::string block_title(const std::string& table_file, const CurveBlock& b);

// Where a block's picture draws: the plot area (class values across, counts on a
// logarithmic axis up) below the header's texts, and the legend in a corner of the area
// where it covers no curve, guide or mark, the counts' axis reaching higher for it if
// needed, else under the axes. `title` and `control` as draw_block_curves's, whose
// header takes room; the curves styled for the page.
struct CurveLayout {
  PlotArea area;
  std::optional<LegendLayout> legend;  // none with the legend off
};
CurveLayout curve_layout(const CurveBlock& b, const Curves& curves, const std::string& title,
                         const std::optional<std::string>& control, const FigureStyle& fig = {});

// What the picture says of values that the table file leaves to the file before it:
// where the block's values come from; empty when the file leaves none. `control`: the
// control file given, if any.
std::string carried_note(const CurveBlock& b, const std::optional<std::string>& control);

}  // namespace plot
