#pragma once
// One drawing, three outputs: the output file's extension chooses PNG, SVG or PDF, and
// the same drawing code runs on the cairo surface of that kind.
#include <cairo.h>

#include <functional>
#include <optional>
#include <string>

namespace plot {

enum class Format { png, svg, pdf };

// The format the path's extension names (case ignored), or nothing.
std::optional<Format> drawing_format(const std::string& path);
// As drawing_format; a path of another extension fails, naming the ones it can write.
Format checked_drawing_format(const std::string& path);

// Draws a picture of width x height (pixels, or points for SVG and PDF) into the file,
// replacing it only when the whole picture is written.
void render(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw);
// As render, the picture's bytes returned instead of written.
std::string render_bytes(Format format, int width, int height, const std::function<void(cairo_t*)>& draw);

// A page of width x height points; a PNG has dpi / 72 pixels a point (the drawing is in
// points all the same), an SVG its size in pt when `physical`, else in px of one point.
struct Page {
  double width, height;
  double dpi = 72;
  bool physical = false;
};
void render(const std::string& path, const Page& page, const std::function<void(cairo_t*)>& draw);

}  // namespace plot
