#include "plot/drawing_surface.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cassert>
#include <cmath>
#include <cstdint>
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

// The CRC of PNG chunks (ISO 3309, as zlib's crc32) of the bytes.
std::uint32_t png_crc(std::string_view bytes) {
  std::uint32_t c = 0xffffffffu;
  for (const char ch : bytes) {
    c ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

void append_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xffu);
}

// The PNG with a pHYs chunk after its header: `dpi` in pixels per metre, so that a
// reader takes the picture at the size it was drawn for, not at 72 dpi.
std::string with_resolution(const std::string& png, double dpi) {
  constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;  // signature, IHDR's length, type, data, CRC
  assert(png.size() > kAfterHeader && png.compare(12, 4, "IHDR") == 0);
  const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  std::string chunk = "pHYs";
  append_be32(chunk, per_metre);
  append_be32(chunk, per_metre);
  chunk += '\x01';  // the unit: the metre
  std::string out = png.substr(0, kAfterHeader);
  append_be32(out, 9);
  out += chunk;
  append_be32(out, png_crc(chunk));
  return out.append(png, kAfterHeader);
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
    if (format == Format::png) {
      std::string png;
      Sink to_string{[&](std::string_view bytes) { png.append(bytes); }, nullptr};
      check(cairo_surface_write_to_png_stream(surface, write_to, &to_string), to_string, name);
      sink.append(with_resolution(png, page.dpi));
    }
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
