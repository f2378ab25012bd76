#include "plot/curve_plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "plot/drawing_surface.h"
#include "plot/path_parts.h"

namespace plot {
namespace {

constexpr int kWidth = kCurveWidth, kHeight = kCurveHeight;
constexpr double kTop = 98;  // the plot area's top: below the title, the parameters, the line and a note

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
  if (b.followed && !b.carried_from.empty())
    return names + " carried over from " + base_name(b.carried_from) + ", as the run of " + base_name(*control) +
           (one ? " carries it" : " carries them");
  if (b.followed) return names + " not given in this file: 0, as at the start of the run of " + base_name(*control);
  return names + " not given in this file: a run carries " + (one ? "it" : "them") +
         " over from the table file before; shown as 0, as at the start of a run" +
         (control ? " (" + base_name(*control) + " does not name this file)" : " (--control follows the run)");
}

PlotArea curve_area(const CurveBlock& b, const Curves& curves) {
  PlotArea a{90, kTop, kWidth - 90 - 30, kHeight - kTop - 70, {0, 1}, {1, 10}, true};
  const Range x = curves.x_range(b);
  double ylo = HUGE_VAL, yhi = 0;
  for (double v : curves.counts(b))
    if (v > 0) ylo = std::min(ylo, v), yhi = std::max(yhi, v);
  double pad = x.hi > x.lo ? (x.hi - x.lo) * 0.04 : 0.5;
  a.xr = {x.lo - pad, x.hi + pad};
  if (yhi > 0) a.yr = {std::pow(10.0, std::floor(std::log10(ylo))), std::pow(10.0, std::ceil(std::log10(yhi)) + 0.3)};
  return a;
}

void draw_curves(const CurveRequest& request) {
  checked_drawing_format(request.output);
  ControlFile control;
  if (request.control) control = read_control_file(*request.control);
  const std::unique_ptr<Curves> curves = make_curves(request.question ? *request.question : control.question);
  const CurveBlock b = read_curve_block(request.table_file, request.block, *curves, control.tables);
  render(request.output, kWidth, kHeight,
         [&](cairo_t* cr) { draw_block_curves(cr, b, *curves, title_of(request, b), request.control); });
}

void draw_block_curves(cairo_t* cr, const CurveBlock& b, const Curves& curves, const std::string& title,
                       const std::optional<std::string>& control) {
  const PlotArea a = curve_area(b, curves);
  const std::string sub = parameters_line(curves), line = result_line(b, curves);
  const std::string note = carried_note(b, control);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_save(cr);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_clip(cr);
  curves.draw(cr, a, b);
  cairo_restore(cr);
  draw_legend(cr, a, curves.legend(b));
  draw_axes(cr, a, curves.class_axis(), "count");
  cairo_set_source_rgb(cr, 0, 0, 0);
  use_font(cr, 18, true);
  draw_text(cr, a.x, 24, title, Align::start, Align::centre);
  use_font(cr, 12);
  draw_text(cr, a.x, 46, sub, Align::start, Align::centre);
  if (!note.empty()) {
    set_colour(cr, b.followed ? kGuide : kCrossing);
    draw_text(cr, a.x, 82, note, Align::start, Align::centre);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  draw_text(cr, a.x, 64, line, Align::start, Align::centre);
}

}  // namespace plot
