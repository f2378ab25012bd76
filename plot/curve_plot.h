#pragma once
// The curves of one block, drawn with what the program computes for it: DREVOK's three
// curves, threshold and crossings B, BL, BR, or FANLIR's cumulative curve, BALL and the
// interpolated count and T.
#include <optional>
#include <string>

#include "plot/axes.h"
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

// Colours of the picture's marks.
inline constexpr double kCrossingRgb[3] = {0.85, 0.10, 0.10};  // B, BL, BR; the count at BALL

}  // namespace plot
