#pragma once
// Text kept inside the room it is given: measured in the picture's font, shrunk a little,
// then wrapped at spaces, so that no text of a picture leaves it.
#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "plot/axes.h"

namespace plot {

// A text laid out in lines no wider than its room, at one font size.
struct FittedText {
  std::vector<std::string> lines;
  double size = 0;         // the font size the lines take
  double line_height = 0;  // from one line's top to the next's
  double width = 0;        // of the widest line
  double height() const { return line_height * static_cast<double>(lines.size()); }
};

// The text at `size` when it fits the room; else shrunk down to kMinShrink of it; else
// wrapped at spaces at that size, a word wider than the room shrinking further.
FittedText fit_text(cairo_t* cr, std::string_view text, double room, double size, bool bold = false);

// As fit_text, the font made smaller still until the lines are no taller than `height`.
FittedText fit_text_in(cairo_t* cr, std::string_view text, double room, double height, double size, bool bold = false);

// Draws the lines from (x, y), the top of the first line, aligned on x as `h` says.
void draw_fitted_text(cairo_t* cr, double x, double y, const FittedText& t, Align h, bool bold = false);

// The width of the text at the current font.
double text_width(cairo_t* cr, std::string_view text);

inline constexpr double kMinShrink = 0.8;

// Sets the context's text to unhinted metrics, as vector surfaces have them: a text's
// width then scales with its size and is the same on every surface and at every dpi.
void unhinted_metrics(cairo_t* cr);

// A context of an image surface to measure text in: a picture's layout measured there is
// the same whatever surface it is drawn on (a vector surface's metrics are unhinted).
struct ScratchContext {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  ScratchContext() { unhinted_metrics(cr); }
  ScratchContext(const ScratchContext&) = delete;
  ScratchContext& operator=(const ScratchContext&) = delete;
  ~ScratchContext() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

}  // namespace plot
