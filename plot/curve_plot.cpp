/*
 * Turns a request into a picture of one block. draw_curves settles the question, reads the block
 * and has render call draw_block_curves on the output's context. That function measures the header
 * first, since its height decides where curve_area puts the plot area, then paints the background,
 * the clipped curves, the legend if wanted, the axes and the header texts. Sizes scale with the
 * font, k being 1 at 12 points, and the curves must have been given the same font beforehand.
 */
#include "plot/curve_plot.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>

#include "plot/drawing_surface.h"
#include "plot/path_parts.h"
#include "plot/text_fit.h"

namespace plot {
namespace {

constexpr double kWidth = kCurveWidth, kHeight = kCurveHeight, kFont = 12;  // the defaults of FigureStyle's 0
constexpr double kTop = 98;  // the plot area's top: below the title, the parameters, the line and a note

double page_width(const FigureStyle& f) { return f.width > 0 ? f.width : kWidth; }
double page_height(const FigureStyle& f) { return f.height > 0 ? f.height : kHeight; }

double font_of(const FigureStyle& f) { return figure_font(f, page_width(f), page_height(f), kWidth, kHeight); }

// "return levels: TMAX 100, PER 20": what the program computes, for which parameters.
std::string parameters_line(const Curves& c) {
  const tables::Description& d = c.program();
  std::string line = d.computes;
  for (std::size_t i = 0; i < d.parameter_names.size(); ++i)
    line.append(i ? ", " : ": ").append(d.parameter_names[i]).append(" ").append(number(c.parameter(i)));
  return line;
}

// "DREVOK line: " and the line the program writes for the block, through its own
// layout, or "(none)".
std::string result_line(const CurveBlock& b, const Curves& c) {
  std::string line;
  // toupper is undefined for a negative char, hence the cast to unsigned char first.
  for (const char* p = c.program().name; *p; ++p) line += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  line += " line: ";
  if (b.result.empty()) return line + "(none)";
  std::string record;
  io::format_record(c.program().result_layout(), b.result, record);
  return line + record;
}

std::string title_of(const CurveRequest& request, const CurveBlock& b) {
  if (request.title) return *request.title;
  return block_title(request.table_file, b);
}

}  // namespace

std::string block_title(const std::string& table_file, const CurveBlock& b) {
  std::string title = base_name(table_file);
  title.append(", block ").append(std::to_string(b.number)).append(" (AF ").append(fixed4(b.AF));
  return title.append(", AL ").append(fixed4(b.AL)).append(")");
}

std::string carried_note(const CurveBlock& b, const std::optional<std::string>& control) {
  if (b.carried.empty()) return "";
  std::string names;
  for (const std::string& n : b.carried) names += (names.empty() ? "" : ", ") + n;
  const bool one = b.carried.size() == 1;
  // A followed block needs a control file, as both of its notes dereference control; the last note
  // also works without one.
  if (b.followed && !b.carried_from.empty())
    return names + " carried over from " + base_name(b.carried_from) + ", as the run of " + base_name(*control) +
           (one ? " carries it" : " carries them");
  if (b.followed) return names + " not given in this file: 0, as at the start of the run of " + base_name(*control);
  return names + " not given in this file: a run carries " + (one ? "it" : "them") +
         " over from the table file before; shown as 0, as at the start of a run" +
         (control ? " (" + base_name(*control) + " does not name this file)" : " (--control follows the run)");
}

PlotArea curve_area(const CurveBlock& b, const Curves& curves, const FigureStyle& figure) {
  const double k = font_of(figure) / kFont, W = page_width(figure), H = page_height(figure);
  const double top = std::round(kTop * k + figure.header), left = std::round(90 * k);
  // The default page and font give left 90, top 98, width 780 and height 432. The floor of 1 keeps
  // a tiny page from giving a zero or negative size.
  PlotArea a{left, top, std::max(1.0, std::round(W - left - 30 * k)), std::max(1.0, std::round(H - top - 70 * k)), {0, 1}, {1, 10}, true};
  const Range x = curves.x_range(b);
  double ylo = HUGE_VAL, yhi = 0;
  for (double v : curves.counts(b))
    if (v > 0) ylo = std::min(ylo, v), yhi = std::max(yhi, v);
  // Class values 10 to 20 are widened to 9.6 to 20.4. A single value gets 0.5 on either side, so
  // the range still has a width.
  double pad = x.hi > x.lo ? (x.hi - x.lo) * 0.04 : 0.5;
  a.xr = {x.lo - pad, x.hi + pad};
  // Counts from 3 to 250 give an axis from 1 to about 1995: down to a power of ten, and 0.3 of a
  // decade past the one above.
  if (yhi > 0) a.yr = {std::pow(10.0, std::floor(std::log10(ylo))), std::pow(10.0, std::ceil(std::log10(yhi)) + 0.3)};
  return a;
}

namespace {

// The picture's header, each text fitted to the page's width: the title, the parameters,
// the program's line (in a fixed-width face, shrunk to fit), a note in colour.
struct Header {
  FittedText title, parameters, line, note;
  double bottom = 0;  // below its last text
};

Header header(cairo_t* cr, double room, double f, const std::string& title, const std::string& parameters,
              const std::string& line, const std::string& note) {
  Header h;
  const double k = f / kFont;
  h.title = fit_text(cr, title, room, 18 * k, true);
  h.parameters = fit_text(cr, parameters, room, f);
  cairo_save(cr);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, f);
  const double w = text_width(cr, line);
  h.line.lines = {line};
  // This line is shrunk, not wrapped: a width of 1604 in a room of 802 takes 12 points to 5.97.
  // The factor 0.995 leaves some slack, as text width need not scale exactly with size.
  h.line.size = w > room ? f * room / w * 0.995 : f;
  cairo_set_font_size(cr, h.line.size);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  h.line.line_height = fe.height;
  cairo_restore(cr);
  if (!note.empty()) h.note = fit_text(cr, note, room, f);
  // Must add up the same gaps and heights that draw_block_curves steps through when it draws these
  // texts, or the plot area would not start where they end.
  h.bottom = 10 * k + h.title.height() + 2 * k + h.parameters.height() + h.line.height() + h.note.height();
  return h;
}

// A scratch context to measure text in before the picture is drawn.
struct Scratch {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(s);
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
};

}  // namespace

void draw_curves(const CurveRequest& request) {
  // Refuses an output of another kind before any input is read.
  checked_drawing_format(request.output);
  ControlFile control;
  if (request.control) control = read_control_file(*request.control);
  // A question in the request wins over the control file's, but that file's tables are still used
  // to read the block.
  const std::unique_ptr<Curves> curves = make_curves(request.question ? *request.question : control.question);
  const CurveBlock b = read_curve_block(request.table_file, request.block, *curves, control.tables);
  const FigureStyle& fig = request.figure;
  curves->set_font(font_of(fig));
  const std::string title = title_of(request, b);
  render(request.output, Page{page_width(fig), page_height(fig), fig.dpi, fig.physical},
         [&](cairo_t* cr) { draw_block_curves(cr, b, *curves, title, request.control, fig); });
}

void draw_block_curves(cairo_t* cr, const CurveBlock& b, const Curves& curves, const std::string& title,
                       const std::optional<std::string>& control, const FigureStyle& fig) {
  const double f = font_of(fig), k = f / kFont, W = page_width(fig);
  assert(curves.font() == f);
  const std::string sub = parameters_line(curves), line = result_line(b, curves);
  const std::string note = carried_note(b, control);
  const double x = std::round(90 * k), room = W - x - 8 * k;
  FigureStyle laid = fig;
  {
    const Scratch scratch;
    // Only what exceeds the standard top is added: a bottom of 110 at font 12 gives 110 + 8 - 98 =
    // 20, so the area starts at 118.
    laid.header = std::max(0.0, header(scratch.cr, room, f, title, sub, line, note).bottom + 8 * k - kTop * k);
  }
  const PlotArea a = curve_area(b, curves, laid);
  AxisText axes;
  axes.font = f;
  axes.x_label = fig.xlabel.value_or(curves.class_axis());
  axes.y_label = fig.ylabel.value_or("count");

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  curves.draw(cr, a, b);
  // Lifts the clip, which would otherwise cut off the axis and header texts outside the plot area.
  cairo_restore(cr);
  if (fig.legend) draw_legend(cr, a, curves.legend(b), f);
  draw_axes(cr, a, axes);
  // Measured again on the target context, as its text metrics may differ from those of the scratch
  // image.
  const Header h = header(cr, room, f, title, sub, line, note);
  cairo_set_source_rgb(cr, 0, 0, 0);
  double y = 10 * k;
  draw_fitted_text(cr, x, y, h.title, Align::start, true);
  y += h.title.height() + 2 * k;
  draw_fitted_text(cr, x, y, h.parameters, Align::start);
  y += h.parameters.height();
  // header restored the earlier face after measuring, so the fixed-width face and the fitted size
  // are set again for this line.
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, h.line.size);
  draw_text(cr, x, y, line, Align::start, Align::start);
  y += h.line.height();
  if (!note.empty()) {
    // Grey when the run was followed, red when the values shown are only assumed.
    set_colour(cr, b.followed ? kGuide : kCrossing);
    draw_fitted_text(cr, x, y, h.note, Align::start);
  }
}

}  // namespace plot
