#pragma once
// What a figure looks like apart from its data: the page in points, the resolution of
// raster outputs, the font size, and which of its parts are drawn. Names follow the
// usual plotting tools' (figure size, dpi, font size, colour map, label).
#include <optional>
#include <string>

namespace plot {

struct FigureStyle {
  double width = 0, height = 0;  // points; 0: the picture's own default
  bool physical = false;         // the size was given in physical units (SVG then in pt)
  double dpi = 72;               // pixels per inch of a PNG (and of a vector output's bitmaps)
  double font = 0;               // points; 0: the picture's own default
  bool subtitle = true, legend = true;
  bool result_line = true;  // a block's curves: the program's line for it under the title
  std::optional<std::string> xlabel, ylabel;
  double header = 0;  // a map: points kept above the area besides one line of title (more lines of it)
};

// The font size of a figure of that page: the one given, else 12 points on the
// picture's default page (ref_w x ref_h), smaller on a smaller page (down to 6 points).
double figure_font(const FigureStyle& f, double width, double height, double ref_w, double ref_h);

// "17x12cm", "6.4x4.8in", "170x120mm", "480x360pt" (the unit after the second number; in
// points without one): the width and height in points; another text fails, its line
// ending with `see_help`.
void parse_figure_size(const std::string& text, FigureStyle& style, const std::string& see_help = "");

}  // namespace plot
