#include "plot/command_line.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/numbers.h"

namespace plot {
namespace {

// What the command line gave, for every subcommand: each takes the options it declares.
struct Given {
  std::vector<std::string> operands;
  std::optional<std::string> value, title, style, scale, block, control, crs, overlay, aspect;
  std::optional<std::vector<std::string>> at, levels, period;
  bool swap = false;
  // The figure's options (map and curves), named as the usual plotting tools name them.
  std::optional<std::string> cmap, size, dpi, font_size, xlabel, ylabel, colorbar_label, overlay_color, overlay_linewidth,
      overlay_label;
  bool no_subtitle = false, no_legend = false;
};

float number(const std::string& text, const std::string& what) {
  const std::optional<float> v = tools::parse_decimal(text);
  if (!v) tools::fail("expected a number for " + what + ", found '" + text + "'");
  return *v;
}

// The value an option's keyword names; another word fails, naming the three it takes.
template <typename E>
E keyword(const std::string& option, const std::string& word, const std::pair<const char*, E> (&names)[3]) {
  for (const auto& [name, value] : names)
    if (word == name) return value;
  tools::fail(option + " takes " + names[0].first + ", " + names[1].first + " or " + names[2].first + ", not '" + word + "'");
}

// --- The figure's options: size, resolution, font, labels, parts shown, overlay style. ---

double positive(const std::optional<std::string>& text, const char* option, const char* lo, const char* hi) {
  const std::optional<float> v = tools::parse_decimal(*text);
  if (!v || !(*v >= std::stof(lo)) || !(*v <= std::stof(hi)))
    tools::fail(std::string(option) + " takes a number from " + lo + " to " + hi + ", not '" + *text + "'");
  return *v;
}

FigureStyle figure_style(const Given& g) {
  FigureStyle f;
  if (g.size) parse_figure_size(*g.size, f);
  if (g.dpi) f.dpi = positive(g.dpi, "--dpi", "10", "2400");
  if (g.font_size) f.font = positive(g.font_size, "--font-size", "4", "72");
  f.xlabel = g.xlabel;
  f.ylabel = g.ylabel;
  f.subtitle = !g.no_subtitle;
  f.legend = !g.no_legend;
  return f;
}

// "#rrggbb" or one of a few names.
Rgb colour(const std::string& text) {
  static constexpr std::pair<const char*, Rgb> kNames[] = {
      {"black", {0, 0, 0}}, {"white", {1, 1, 1}}, {"grey", {0.5, 0.5, 0.5}}, {"gray", {0.5, 0.5, 0.5}},
      {"red", {0.85, 0.1, 0.1}}, {"blue", {0.12, 0.47, 0.71}}, {"orange", {1, 0.5, 0.05}}, {"magenta", {0.8, 0, 0.8}}};
  for (const auto& [name, c] : kNames)
    if (text == name) return c;
  unsigned v = 0;
  if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%6x", &v) == 1 &&
      text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
  tools::fail("--overlay-color takes #rrggbb or black, white, grey, red, blue, orange, magenta, not '" + text + "'");
}

void add_figure_options(tools::Subcommand& s, Given& g) {
  s.option("--size", g.size).option("--dpi", g.dpi).option("--font-size", g.font_size);
  s.option("--xlabel", g.xlabel).option("--ylabel", g.ylabel).flag("--no-legend", g.no_legend);
}

void add_map_figure_options(tools::Subcommand& s, Given& g) {
  add_figure_options(s, g);
  s.option("--colorbar-label", g.colorbar_label).flag("--no-subtitle", g.no_subtitle).option("--cmap", g.cmap);
  s.option("--overlay-color", g.overlay_color).option("--overlay-linewidth", g.overlay_linewidth);
  s.option("--overlay-label", g.overlay_label);
}

// --- end of the figure's options ---

MapRequest map_request(const Given& g) {
  MapRequest r;
  r.result_file = g.operands[0];
  r.output = g.operands[1];
  if (g.value) {
    r.value = parse_map_value(*g.value);
    if (!r.value) tools::fail("--value takes B, BL, BR, spread or T, not '" + *g.value + "'");
  }
  r.swap = g.swap;
  r.title = g.title;
  if (g.style)
    r.style = keyword<MapStyle>("--style", *g.style,
                                {{"auto", MapStyle::automatic}, {"cells", MapStyle::cells}, {"points", MapStyle::points}});
  if (g.scale)
    r.scale = keyword<ScaleChoice>("--scale", *g.scale,
                                   {{"auto", ScaleChoice::automatic}, {"linear", ScaleChoice::linear}, {"log", ScaleChoice::log}});
  if (g.aspect)
    r.aspect = keyword<AspectChoice>("--aspect", *g.aspect,
                                     {{"auto", AspectChoice::automatic}, {"equal", AspectChoice::equal}, {"fill", AspectChoice::fill}});
  r.crs = g.crs;
  r.overlay = g.overlay;
  r.figure = figure_style(g);
  r.colour_label = g.colorbar_label;
  if (g.cmap && *g.cmap == "coolwarm") r.cmap = ColourMapName::coolwarm;
  else if (g.cmap && *g.cmap != "viridis") tools::fail("--cmap takes viridis or coolwarm, not '" + *g.cmap + "'");
  if (g.overlay_color) r.overlay_colour = colour(*g.overlay_color);
  if (g.overlay_linewidth) r.overlay_width = positive(g.overlay_linewidth, "--overlay-linewidth", "0.1", "20");
  r.overlay_label = g.overlay_label;
  return r;
}

// The question of --levels TMAX PER or --period TMAX BALL: the program's, with its
// parameters as the option gives them.
CurveQuestion question(const tables::Description& program, const std::string& option, const std::vector<std::string>& v) {
  CurveQuestion q{&program, {}};
  for (std::size_t i = 0; i < q.parameters.size(); ++i)
    q.parameters[i] = number(v[i], std::string(program.parameter_names[i]) + " after " + option);
  return q;
}

CurveRequest curve_request(const Given& g) {
  CurveRequest r;
  r.table_file = g.operands[0];
  r.output = g.operands[1];
  if (g.block && g.at) tools::fail("curves takes --block N or --at AF AL, not both");
  if (!g.block && !g.at) tools::fail("curves needs --block N or --at AF AL");
  if (g.block) {
    const std::optional<int> k = tools::parse_whole<int>(*g.block);
    if (!k || *k < 1) tools::fail("--block takes a block number from 1, not '" + *g.block + "'");
    r.block = BlockChoice{*k, false, 0.0f, 0.0f};
  } else {
    r.block = BlockChoice{0, true, number((*g.at)[0], "AF after --at"), number((*g.at)[1], "AL after --at")};
  }
  const int asked = (g.levels ? 1 : 0) + (g.period ? 1 : 0) + (g.control ? 1 : 0);
  if (asked == 0) tools::fail("curves needs --levels TMAX PER, --period TMAX BALL or --control FILE");
  if (asked > 1) tools::fail("curves takes its parameters from one of --levels, --period and --control");
  if (g.levels) r.question = question(drevok::description(), "--levels", *g.levels);
  if (g.period) r.question = question(fanlir::description(), "--period", *g.period);
  r.control = g.control;
  r.title = g.title;
  r.figure = figure_style(g);
  return r;
}

ExportRequest export_request(const Given& g) { return ExportRequest{g.operands[0], g.operands[1], g.swap, g.crs}; }

}  // namespace

std::string usage_text() {
  const tables::Description &levels = drevok::description(), &periods = fanlir::description();
  std::string text =
      "Usage: gst-plot map RESULT OUTPUT [--value B|BL|BR|spread|T] [--swap] [--title TEXT]\n"
      "                    [--style auto|cells|points] [--scale auto|linear|log]\n"
      "                    [--crs CRS] [--overlay VECTORFILE] [--aspect auto|equal|fill]\n"
      "       gst-plot curves TABLE OUTPUT (--block N | --at AF AL)\n"
      "                    (--levels TMAX PER | --period TMAX BALL | --control FILE) [--title TEXT]\n"
      "       gst-plot export RESULT OUTPUT [--swap] [--crs CRS]\n"
      "Figure options (map and curves): [--size WxH(cm|mm|in|pt)] [--dpi N] [--font-size PT]\n"
      "                    [--xlabel TEXT] [--ylabel TEXT] [--no-legend]\n"
      "       map only:    [--cmap viridis|coolwarm] [--colorbar-label TEXT] [--no-subtitle]\n"
      "                    [--overlay-color #RRGGBB|NAME]\n"
      "                    [--overlay-linewidth PT] [--overlay-label TEXT]\n"
      "       gst-plot --help | --version\n"
      "\n"
      "map     draws a ";
  text.append(levels.extension).append(" or ").append(periods.extension).append(
      " result file: each line at x = AL, y = AF (--swap: the\n"
      "        other way round), coloured by B (default for ");
  text.append(levels.extension).append(
      "), BL, BR, the spread BR - BL,\n"
      "        or T (");
  text.append(periods.extension).append(
      "); sites on a regular grid fill their cells. The colour scale is\n"
      "        logarithmic for T over a decade or more, else linear (--scale). In geographic\n"
      "        coordinates (the default CRS, EPSG:4326) a degree of longitude is drawn\n"
      "        cos(mean latitude) of a degree of latitude, in projected ones x and y alike\n"
      "        (--aspect equal: alike, fill: stretched over the area). --overlay draws the\n"
      "        lines of any vector file GDAL reads (coastlines, borders) over the sites.\n"
      "curves  draws one block of a table file (.GST) with what ");
  text.append(levels.name).append(" (--levels, or\n        --control ").append(levels.control_file);
  text.append(") or ").append(periods.name).append(" (--period, or --control ").append(periods.control_file);
  text.append(
      ") computes.\n"
      "export  writes a result file as CSV (.csv), GeoJSON points (.geojson), a GeoPackage\n"
      "        point layer (.gpkg), or, when its sites lie on a regular grid, a GeoTIFF (.tif)\n"
      "        or CF NetCDF (.nc) raster; --crs names the coordinates' reference system\n"
      "        (default EPSG:4326: AL longitude, AF latitude).\n"
      "\n"
      "Pictures are PNG, SVG or PDF by the OUTPUT's extension. An existing OUTPUT is replaced\n"
      "only when the new one is complete. Options may come before, between and after the\n"
      "operands, with their values as --title X or --title=X; -- ends the options, and\n"
      "--help may follow a subcommand. Errors: one line on standard error, exit status 2;\n"
      "--help and --version exit with 1 when standard output cannot be written.\n");
  return text;
}

Command parse_command_line(const std::vector<std::string>& args) {
  Given g;
  tools::CommandLine cl("gst-plot", "subcommand");
  tools::Subcommand& map = cl.add("map");
  map.option("--value", g.value).flag("--swap", g.swap).option("--title", g.title);
  map.option("--style", g.style).option("--scale", g.scale).option("--crs", g.crs).option("--overlay", g.overlay);
  map.option("--aspect", g.aspect).operands({"the result file", "the output file"}, g.operands);
  add_map_figure_options(map, g);
  tools::Subcommand& curves = cl.add("curves");
  curves.option("--block", g.block).option("--at", 2, g.at).option("--title", g.title);
  curves.option("--levels", 2, g.levels).option("--period", 2, g.period).option("--control", g.control);
  curves.operands({"the table file", "the output file"}, g.operands);
  add_figure_options(curves, g);
  cl.add("export").flag("--swap", g.swap).option("--crs", g.crs).operands({"the result file", "the output file"}, g.operands);
  std::string chosen;
  switch (cl.parse(args, chosen)) {
    case tools::Request::help: return ShowHelp{};
    case tools::Request::version: return ShowVersion{};
    case tools::Request::run: break;
  }
  if (chosen == "map") return map_request(g);
  if (chosen == "curves") return curve_request(g);
  return export_request(g);
}

}  // namespace plot
