/*
 * Draws the curves of one table block as a finished figure. The request is resolved into a
 * question, a table file and a block, the curves are scaled to the page, and the drawing runs
 * inside the renderer's callback. The layout is worked out on a scratch context: the header's
 * height fixes the top of the plot area, and the legend then takes a free corner or a strip under
 * the axes. Drawing measures the header again on the real context, so the spacing used in
 * measuring and in drawing must stay equal.
 */
#include "plot/curve_plot.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>

#include "io/platform.h"
#include "plot/drawing_surface.h"
#include "plot/path_parts.h"
#include "plot/table_in_directory.h"
#include "plot/text_fit.h"

namespace plot {
namespace {

constexpr double kWidth = kCurveWidth, kHeight = kCurveHeight, kFont = 12;  // the defaults of FigureStyle's 0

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
  for (const char* p = c.program().name; *p; ++p) line += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  line += " line: ";
  if (b.result.empty()) return line + "(none)";
  std::string record;
  io::format_record(c.program().result_layout(), b.result, record);
  return line + record;
}

std::string title_of(const CurveRequest& request, const CurveBlock& b) {
  // A title given as an empty text still wins over the block's own, and the header then leaves the
  // title out.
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
  // Three cases follow: a followed run with a file before this one names that file, a followed run
  // that starts here says 0, and a file read alone says what a run would do. The first two
  // dereference `control`, so a block marked as followed must come with a control file's name.
  std::string names;
  for (const std::string& n : b.carried) names += (names.empty() ? "" : ", ") + n;
  const bool one = b.carried.size() == 1;
  if (b.followed && !b.carried_from.empty())
    return names + " carried over from " + base_name(b.carried_from) + ", as the run of " + base_name(*control) +
           (one ? " carries it" : " carries them");
  if (b.followed) return names + " not given in this file: 0, as at the start of the run of " + base_name(*control);
  return names + " not given in this file: a run carries " + (one ? "it" : "them") +
         " over from the table file before; shown as 0, as at the start of a run" +
         (control ? " (" + base_name(*control) + " does not name this file)" : " (--control follows the run)");
}

namespace {

// The picture's header, each text fitted to the page's width: the title, the parameters,
// the program's line (in a fixed-width face, shrunk to fit), a note in colour; each
// left out where the figure style or an empty text says so.
struct Header {
  // A text left out keeps no lines, which is what the drawing checks before it moves down the
  // page.
  FittedText title, parameters, line, note;
  double bottom = 0;  // below its last text; 0 without any
};

Header header(cairo_t* cr, double room, double f, const FigureStyle& fig, const std::string& title,
              const std::string& parameters, const std::string& line, const std::string& note) {
  Header h;
  const double k = f / kFont;
  if (!title.empty()) h.title = fit_text(cr, title, room, 18 * k, true);
  if (fig.subtitle) h.parameters = fit_text(cr, parameters, room, f);
  if (fig.result_line) {
    cairo_save(cr);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f);
    const double w = text_width(cr, line);
    h.line.lines = {line};
    // The record stays on one line, so its font shrinks instead of wrapping: 600 wide in a room of
    // 500 at font 12 gives 10, and the factor 0.995 makes it 9.95 to leave a little slack.
    h.line.size = w > room ? f * room / w * 0.995 : f;
    cairo_set_font_size(cr, h.line.size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    h.line.line_height = fe.height;
    h.line.width = std::min(w, room);
    cairo_restore(cr);
  }
  if (!note.empty()) h.note = fit_text(cr, note, room, f);
  const double texts = h.title.height() + h.parameters.height() + h.line.height() + h.note.height();
  // These are the steps draw_block_curves takes down the page, 0.6 f above the first text and 2 k
  // after a title; change both together or the header runs into the plot.
  if (texts > 0) h.bottom = 0.6 * f + texts + (h.title.lines.empty() ? 0 : 2 * k);
  return h;
}

// The data ranges of the block's picture, the counts' axis `headroom` half decades
// higher than the data need.
void set_ranges(PlotArea& a, const CurveBlock& b, const Curves& curves, int headroom) {
  const Range x = curves.x_range(b);
  double ylo = HUGE_VAL, yhi = 0;
  // Only positive counts have a place on a log axis.
  for (double v : curves.counts(b))
    if (v > 0) ylo = std::min(ylo, v), yhi = std::max(yhi, v);
  // A block whose classes span no width still gets an axis one unit wide.
  const double pad = x.hi > x.lo ? (x.hi - x.lo) * 0.04 : 0.5;
  a.xr = {x.lo - pad, x.hi + pad};
  // This range stands when no count is positive. Otherwise counts from 3 to 450 give 1 to 10^3.3,
  // about 1995, and each step of headroom adds half a decade, so 10^3.8 for one step.
  a.yr = {1, 10};
  if (yhi > 0)
    a.yr = {std::pow(10.0, std::floor(std::log10(ylo))), std::pow(10.0, std::ceil(std::log10(yhi)) + 0.3 + 0.5 * headroom)};
}

AxisText axis_text(const Curves& curves, const FigureStyle& fig) {
  AxisText axes;
  axes.font = font_of(fig);
  axes.x_label = fig.xlabel.value_or(curves.class_axis());
  axes.y_label = fig.ylabel.value_or("count");
  return axes;
}

// The margins around the plot area: left for the count's tick labels and the axis
// label, below for the class values and their label; `legend` more below for a legend
// under the axes.
PlotArea area_within(cairo_t* cr, const CurveBlock& b, const Curves& curves, const FigureStyle& fig, double top,
                     int headroom, double legend) {
  const double f = font_of(fig), k = f / kFont, W = page_width(fig), H = page_height(fig);
  // The rectangle is a placeholder until the margins are known. The ranges come first because the
  // count labels depend on them and the widest label sets the left margin.
  PlotArea a{0, 0, 1, 1, {0, 1}, {1, 10}, true};
  set_ranges(a, b, curves, headroom);
  const AxisText axes = axis_text(curves, fig);
  cairo_save(cr);
  use_font(cr, f);
  double widest = 0;
  for (const std::string& l : tick_labels(log_ticks(a.yr), true)) widest = std::max(widest, text_width(cr, l));
  cairo_restore(cr);
  const double pad = 0.3 * f;
  // The bottom margin is not known yet, since it needs the x label, which needs the left margin,
  // which needs this text; 4 f stands in for it.
  const FittedText ylabel = fit_text(cr, axes.y_label, std::max(10.0, H - top - 4 * f), f * 13 / 12);
  const double left = std::ceil(pad + ylabel.height() + 10 * k + widest + 5 * k);
  const double right = std::ceil(std::max(1.2 * f, 6.0));
  const FittedText xlabel = fit_text(cr, axes.x_label, std::max(10.0, W - left - right), f * 13 / 12);
  const double bottom = std::ceil(5 * k + 20 * k + xlabel.height() + pad + legend);
  a.x = left;
  a.y = std::round(top);
  // At least 1 each way, so a page smaller than its margins gives no area of zero or negative
  // size.
  a.w = std::max(1.0, W - left - right);
  a.h = std::max(1.0, std::floor(H - a.y - bottom));
  return a;
}

}  // namespace

void style_curves(Curves& curves, const FigureStyle& fig) {
  curves.set_font(font_of(fig));
  // Marks grow with the page's side, not its area: half the default width and height is a quarter
  // of the area and gives 0.5. The clamp keeps marks visible on small pages and stops a page four
  // times as large each way at 1.5.
  const double area = page_width(fig) * page_height(fig) / (kWidth * kHeight);
  curves.set_marks(std::clamp(std::sqrt(area), 0.35, 1.5));
}

namespace {

CurveLayout layout_with(cairo_t* cr, const CurveBlock& b, const Curves& curves, double top, const FigureStyle& fig) {
  const double f = font_of(fig), k = f / kFont;
  if (!fig.legend) return {area_within(cr, b, curves, fig, top, 0, 0), std::nullopt};
  const std::vector<LegendLine> lines = curves.legend(b);
  // In a corner where it covers nothing, the counts' axis reaching higher if need be.
  for (int headroom = 0; headroom <= 3; ++headroom) {
    const PlotArea a = area_within(cr, b, curves, fig, top, headroom, 0);
    // The curves' ink moves with the ranges, so it is found anew for each headroom; all four
    // corners are tried before the axis is raised further.
    const std::vector<std::vector<Point>> ink = curves.ink(a, b);
    for (Corner c : {Corner::top_right, Corner::top_left, Corner::bottom_left, Corner::bottom_right}) {
      const LegendLayout l = legend_layout(cr, a, lines, f, c, curves.marks());
      if (l.box.h < a.h - 4 && !crosses_any(ink, l.box, 2 * k)) return {a, l};
    }
  }
  // Else under the axes, as wide as the area.
  const PlotArea probe = area_within(cr, b, curves, fig, top, 0, 0);
  // The legend's height depends on the area's width, which the space kept below does not change,
  // so measuring on the probe holds for the final area. The added 0.4 f, 4.8 at font 12, covers
  // the padding of 4 that the layout puts above the box.
  const double height = legend_layout(cr, probe, lines, f, Corner::top_left, curves.marks()).box.h + 0.4 * f;
  const PlotArea a = area_within(cr, b, curves, fig, top, 0, height);
  const double foot = page_height(fig) - height - 0.3 * f;
  const PlotArea strip{a.x, foot, a.w, height, a.xr, a.yr, false};
  return {a, legend_layout(cr, strip, lines, f, Corner::top_left, curves.marks())};
}

}  // namespace

CurveLayout curve_layout(const CurveBlock& b, const Curves& curves, const std::string& title,
                         const std::optional<std::string>& control, const FigureStyle& fig) {
  const ScratchContext scratch;
  const double f = font_of(fig), W = page_width(fig);
  // A first pass with no header or legend, just to learn the left margin, because the header's
  // texts start there and wrap in the width that remains.
  const PlotArea probe = area_within(scratch.cr, b, curves, fig, 0, 0, 0);
  const Header h = header(scratch.cr, W - probe.x - 0.5 * f, f, fig, title, parameters_line(curves), result_line(b, curves),
                          carried_note(b, control));
  return layout_with(scratch.cr, b, curves, std::max(h.bottom, 0.4 * f) + 0.7 * f, fig);
}

void draw_curves(const CurveRequest& given) {
  // Comes first so that an unsuitable output name is met before any file is read.
  checked_drawing_format(given.output);
  ControlFile control;
  if (given.control) control = read_control_file(*given.control, given.program);
  // A question given outright wins over the control file's, but the control file's tables are
  // still the run followed below. Without a control file that list is empty and the table is read
  // alone.
  const std::unique_ptr<Curves> curves = make_curves(given.question ? *given.question : control.question);
  CurveRequest request = given;
  if (is_directory(io::platform(), given.table_file))
    request.table_file = table_holding_site(io::platform(), given.table_file, given.block, *curves);
  const CurveBlock b = read_curve_block(request.table_file, request.block, *curves, control.tables);
  const FigureStyle& fig = request.figure;
  style_curves(*curves, fig);
  const std::string title = title_of(request, b);
  render(request.output, Page{page_width(fig), page_height(fig), fig.dpi, fig.physical},
         [&](cairo_t* cr) { draw_block_curves(cr, b, *curves, title, request.control, fig); });
}

void draw_block_curves(cairo_t* cr, const CurveBlock& b, const Curves& curves, const std::string& title,
                       const std::optional<std::string>& control, const FigureStyle& fig) {
  const double f = font_of(fig), k = f / kFont, W = page_width(fig);
  // style_curves must have run with the same figure style, or the curves' own texts would differ
  // in size from the axes and header.
  assert(curves.font() == f);
  const std::string line = result_line(b, curves), note = carried_note(b, control);
  const CurveLayout l = curve_layout(b, curves, title, control, fig);
  const PlotArea& a = l.area;
  const double x = a.x, room = W - x - 0.5 * f;

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_save(cr);
  // The clip keeps curves and dots out of the margins; it is lifted before the legend, which may
  // lie under the axes, and the axes are drawn.
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  curves.draw(cr, a, b, l.legend ? std::optional<Label>(l.legend->box) : std::nullopt);
  cairo_restore(cr);
  if (l.legend) draw_legend(cr, *l.legend, curves.legend(b));
  draw_axes(cr, a, axis_text(curves, fig));
  const Header h = header(cr, room, f, fig, title, parameters_line(curves), line, note);
  cairo_set_source_rgb(cr, 0, 0, 0);
  double y = 0.6 * f;
  if (!h.title.lines.empty()) {
    draw_fitted_text(cr, x, y, h.title, Align::start, true);
    y += h.title.height() + 2 * k;
  }
  if (!h.parameters.lines.empty()) {
    draw_fitted_text(cr, x, y, h.parameters, Align::start);
    y += h.parameters.height();
  }
  if (!h.line.lines.empty()) {
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, h.line.size);
    draw_text(cr, x, y, line, Align::start, Align::start);
    y += h.line.height();
  }
  if (!note.empty()) {
    // Grey when the run was followed and the values are those it really carries; red when the file
    // was read alone and zeros stand in for them.
    set_colour(cr, b.followed ? kGuide : kCrossing);
    draw_fitted_text(cr, x, y, h.note, Align::start);
  }
}

}  // namespace plot
