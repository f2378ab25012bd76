#include "plot/drawing_surface.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cmath>
#include <exception>

#include "plot/path_parts.h"
#include "plot/text_fit.h"
#include "tools/atomic_file.h"
#include "tools/failure.h"

namespace plot {
namespace {

// Where cairo's stream callback writes; a failure is kept for after cairo returns, since
// no exception may cross cairo's C frames.
struct Sink {
  std::function<void(std::string_view)> append;
  std::exception_ptr failure;
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  Sink& sink = *static_cast<Sink*>(closure);
  try {
    sink.append(std::string_view(reinterpret_cast<const char*>(data), length));
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    sink.failure = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

void check(cairo_status_t status, const std::string& path) {
  if (status != CAIRO_STATUS_SUCCESS) tools::fail(path, 0, std::string("cannot draw: ") + cairo_status_to_string(status));
}

// As check, a write failure kept by the sink first.
void check(cairo_status_t status, const Sink& sink, const std::string& path) {
  if (sink.failure) std::rethrow_exception(sink.failure);
  check(status, path);
}

// Runs the drawing on the surface.
void draw_on(cairo_surface_t* surface, const std::string& path, const std::function<void(cairo_t*)>& draw) {
  cairo_t* cr = cairo_create(surface);
  unhinted_metrics(cr);  // texts as wide at every resolution as their layout measured them
  try {
    draw(cr);
  } catch (...) {
    cairo_destroy(cr);
    throw;
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  check(status, path);
}

}  // namespace

std::optional<Format> drawing_format(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext == "png") return Format::png;
  if (ext == "svg") return Format::svg;
  if (ext == "pdf") return Format::pdf;
  return std::nullopt;
}

Format checked_drawing_format(const std::string& path) {
  std::optional<Format> f = drawing_format(path);
  if (!f) tools::fail(path, 0, "cannot write a picture of this kind; name the output .png, .svg or .pdf");
  return *f;
}

namespace {

// Draws the picture on the page in the format and hands its bytes to the sink; `name`
// names the picture in a failure.
void draw_to_stream(Format format, const Page& page, const std::function<void(cairo_t*)>& draw, Sink& sink,
                    const std::string& name) {
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case Format::png: {
      const double k = page.dpi / 72;
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(page.width * k)),
                                           static_cast<int>(std::lround(page.height * k)));
      break;
    }
    case Format::svg:
      surface = cairo_svg_surface_create_for_stream(write_to, &sink, page.width, page.height);
      // px: the same size as a PNG of 72 dpi; pt when the size was given in physical units.
      cairo_svg_surface_set_document_unit(surface, page.physical ? CAIRO_SVG_UNIT_PT : CAIRO_SVG_UNIT_PX);
      break;
    case Format::pdf: surface = cairo_pdf_surface_create_for_stream(write_to, &sink, page.width, page.height); break;
  }
  try {
    check(cairo_surface_status(surface), name);
    draw_on(surface, name, [&](cairo_t* cr) {
      if (format == Format::png) cairo_scale(cr, page.dpi / 72, page.dpi / 72);
      draw(cr);
    });
    if (format == Format::png) check(cairo_surface_write_to_png_stream(surface, write_to, &sink), sink, name);
    cairo_surface_finish(surface);  // the vector kinds write their file here
    check(cairo_surface_status(surface), sink, name);
  } catch (...) {
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_surface_destroy(surface);
}

}  // namespace

void render(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
  render(path, Page{static_cast<double>(width), static_cast<double>(height)}, draw);
}

void render(const std::string& path, const Page& page, const std::function<void(cairo_t*)>& draw) {
  const Format format = checked_drawing_format(path);
  tools::AtomicFile out(path, /*durable=*/false);
  Sink sink{[&](std::string_view bytes) { out.append(bytes); }, nullptr};
  draw_to_stream(format, page, draw, sink, path);
  out.commit();
}

std::string render_bytes(Format format, int width, int height, const std::function<void(cairo_t*)>& draw) {
  std::string bytes;
  Sink sink{[&](std::string_view b) { bytes.append(b); }, nullptr};
  draw_to_stream(format, Page{static_cast<double>(width), static_cast<double>(height)}, draw, sink, "picture");
  return bytes;
}

}  // namespace plot
