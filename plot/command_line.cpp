/*
 * Turns the arguments of gst-plot into a request for one of four subcommands and runs it. The
 * table built by subcommands binds options to fields of a single Given, by reference, so parsing
 * fills that object and the chosen subcommand's action then reads it. Some options land directly
 * in the map, export or serve request; others stay as text until the action checks their form and
 * range. An action completes its request before handing it to the drawing, exporting or serving
 * code, so a value refused here stops the command before that work begins. Refusals go through
 * tools::fail, with the help hint at the end of the line.
 */
#include "plot/command_line.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "drevok/description.h"
#include "fanlir/description.h"
#include "plot/curve_plot.h"
#include "plot/export.h"
#include "plot/map_plot.h"
#include "plot/serve_request.h"
#include "tools/command_line.h"
#include "tools/failure.h"
#include "tools/numbers.h"
#include "tools/programs.h"

namespace plot {
namespace {

// Also the first word of the command line that command_text rebuilds, since the arguments come
// without the program name.
constexpr const char* kTool = "gst-plot";

// What the command line gave, for every subcommand: each takes the options it declares.
struct Given {
  // In the order the subcommand declares them: the input file first, then the output where there
  // is one.
  std::vector<std::string> operands;
  // This request and the two below are filled in two steps: options bound to their members during
  // parsing, then the operands and the values needing a check in the subcommand's action.
  MapRequest map;
  ExportRequest export_;
  ServeRequest serve;
  // The title here is that of curves; map's --title goes straight into map.title. Block and port
  // stay text so that the action can quote a wrong value back in its message.
  std::optional<std::string> title, block, control, tables, port, bind;
  const tables::Description* program = nullptr;  // --program: a control file's, under any name
  // One entry per value the option takes: AF then AL for at, and the program's parameters in the
  // order of its parameter_names for levels and period.
  std::optional<std::vector<std::string>> at, levels, period;
  // The figure's options (map and curves), named as the usual plotting tools name them;
  // the texts are read when the subcommand runs.
  std::optional<std::string> size, dpi, font_size, xlabel, ylabel, overlay_color, overlay_linewidth, graticule;
  // Flags that switch a part off, so false keeps it shown; the requests hold the opposite sense,
  // and the actions negate these when copying them.
  bool no_subtitle = false, no_legend = false, no_result_line = false, no_scale_note = false;
  // Set by subcommands before any action can run; the helpers below append it to their messages as
  // it stands.
  std::string see_help;  // the end of a usage failure's line
  std::vector<std::string> args;  // the whole command line, for an export's history
};

// The command line as one line of text, each word quoted where a shell would need it.
std::string command_text(const std::vector<std::string>& args) {
  // Starts with the tool's name, so the arguments export, "my file.gst" and out.csv give: gst-plot
  // export 'my file.gst' out.csv
  std::string text = kTool;
  for (const std::string& a : args) {
    // An empty argument counts as not plain: unquoted it would vanish from the line, while quoted
    // it shows as ''.
    const bool plain = !a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,:/@%") == std::string::npos;
    if (plain) {
      text += ' ' + a;
      continue;
    }
    text += " '";
    // A single quote can't stand inside single quotes, so it closes the quoted part, adds an
    // escaped quote and opens a new part: it's becomes 'it'\''s'.
    for (char c : a) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

// Reads a value that has no range of its own; `what` names it in the message, as in "expected a
// number for AF after --at, found 'x'".
float number(const Given& g, const std::string& text, const std::string& what) {
  const std::optional<float> v = tools::parse_decimal(text);
  if (!v) tools::fail("expected a number for " + what + ", found '" + text + "'" + g.see_help);
  return *v;
}

// --- The figure's options: size, resolution, font, labels, parts shown, overlay style. ---

double positive(const Given& g, const std::optional<std::string>& text, const char* option, const char* lo, const char* hi) {
  // The option must have been given: text is dereferenced untested, and callers check it first.
  // The limits come as strings so that the message shows them just as written, "from 0.1 to 20",
  // and both ends are allowed.
  const std::optional<float> v = tools::parse_decimal(*text);
  // The comparisons are negated so that a NaN, for which every comparison is false, would be
  // refused too.
  if (!v || !(*v >= std::stof(lo)) || !(*v <= std::stof(hi)))
    tools::fail(std::string(option) + " takes a number from " + lo + " to " + hi + ", not '" + *text + "'" + g.see_help);
  return *v;
}

FigureStyle figure_style(const Given& g) {
  // Starts from FigureStyle's own defaults; size, resolution and font size change only when their
  // option was given.
  FigureStyle f;
  // Writes the size into f itself and needs the help hint for its own failure message.
  if (g.size) parse_figure_size(*g.size, f, g.see_help);
  if (g.dpi) f.dpi = positive(g, g.dpi, "--dpi", "10", "2400");
  if (g.font_size) f.font = positive(g, g.font_size, "--font-size", "4", "72");
  f.xlabel = g.xlabel;
  f.ylabel = g.ylabel;
  f.subtitle = !g.no_subtitle;
  f.legend = !g.no_legend;
  // Only curves declares --no-result-line, so for a map this stays true.
  f.result_line = !g.no_result_line;
  return f;
}

// "#rrggbb" or one of a few names.
Rgb colour(const Given& g, const std::string& text) {
  // Names match exactly, in lower case; grey and gray are the same colour.
  static constexpr std::pair<const char*, Rgb> kNames[] = {
      {"black", {0, 0, 0}}, {"white", {1, 1, 1}}, {"grey", {0.5, 0.5, 0.5}}, {"gray", {0.5, 0.5, 0.5}},
      {"red", {0.85, 0.1, 0.1}}, {"blue", {0.12, 0.47, 0.71}}, {"orange", {1, 0.5, 0.05}}, {"magenta", {0.8, 0, 0.8}}};
  for (const auto& [name, c] : kNames)
    if (text == name) return c;
  // Takes exactly six hex digits after the #. The scan for other characters is needed besides
  // sscanf, whose %x also accepts leading blanks, a sign or an 0x prefix. For example #ff8000
  // gives v = 0xff8000, whose bytes 255, 128 and 0 become 1, 0.502 and 0.
  unsigned v = 0;
  if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%6x", &v) == 1 &&
      text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
  // No return follows, so this relies on tools::fail not coming back, as do the helpers that
  // dereference a value right after their check.
  tools::fail("--overlay-color takes #rrggbb or black, white, grey, red, blue, orange, magenta, not '" + text + "'" +
              g.see_help);
}

// --aggregate's names.
std::vector<std::pair<std::string, Aggregate>> aggregate_choices() {
  // The words come from aggregate_name, so the option accepts the same spelling that function
  // gives.
  return {{aggregate_name(Aggregate::mean), Aggregate::mean}, {aggregate_name(Aggregate::min), Aggregate::min},
          {aggregate_name(Aggregate::max), Aggregate::max}};
}

// --cmap's names.
std::vector<std::pair<std::string, ColourMapName>> colour_map_choices() {
  std::vector<std::pair<std::string, ColourMapName>> choices;
  // Built from the table in colour_map.h, so a map added there becomes a choice of --cmap without
  // a change here.
  for (const NamedColourMap& m : kColourMaps) choices.emplace_back(m.name, m.map);
  return choices;
}

// The options of every figure: its size, resolution, font, axis labels and legend.
tools::Subcommand& add_figure_options(tools::Subcommand& s, Given& g) {
  // Returns the subcommand so that callers can go on chaining: add_map_figure_options adds the
  // map's options to it, and curves its --no-result-line.
  return s.option("--size", "WxH(cm|mm|in|pt)", g.size)
      .option("--dpi", "N", g.dpi)
      .option("--font-size", "PT", g.font_size)
      .option("--xlabel", "TEXT", g.xlabel)
      .option("--ylabel", "TEXT", g.ylabel)
      .flag("--no-subtitle", g.no_subtitle)
      .flag("--no-legend", g.no_legend);
}

// A map's own: the colour map and bar's label, the subtitle, the overlay's style.
tools::Subcommand& add_map_figure_options(tools::Subcommand& s, Given& g) {
  // Colour map, bar label and overlay label go straight into the map request; the overlay's colour
  // and width stay text in Given until draw_map_command reads them.
  return add_figure_options(s, g)
      .choice("--cmap", colour_map_choices(), g.map.cmap)
      .option("--colorbar-label", "TEXT", g.map.colour_label)
      .flag("--colorbar-label-above", g.map.colour_label_above)
      .flag("--no-scale-note", g.no_scale_note)
      .option("--overlay-color", "#RRGGBB|NAME", g.overlay_color)
      .option("--overlay-linewidth", "PT", g.overlay_linewidth)
      .option("--overlay-label", "TEXT", g.map.overlay_label);
}

// --- end of the figure's options ---

// The run's control file, its tables' directory and program, as map, export and serve
// take them: --tables and --program only with --control.
KindsSource kinds_source(const Given& g) {
  // Both checks look at --control alone, so --tables or --program without it fails, while
  // --control without either is accepted and leaves them unset.
  if (g.tables && !g.control) tools::fail("--tables goes with --control, which names the table files" + g.see_help);
  if (g.program && !g.control) tools::fail("--program tells the program of a --control file" + g.see_help);
  return KindsSource{g.control, g.tables, g.program};
}

// Completes the map request that parsing has partly filled. The checks all come before draw_map,
// so a wrong option is reported before drawing begins.
int draw_map_command(Given& g) {
  g.map.result_file = g.operands[0];
  g.map.output = g.operands[1];
  g.map.figure = figure_style(g);
  g.map.scale_note = !g.no_scale_note;
  if (g.overlay_color) g.map.overlay_colour = colour(g, *g.overlay_color);
  if (g.overlay_linewidth) g.map.overlay_width = positive(g, g.overlay_linewidth, "--overlay-linewidth", "0.1", "20");
  // These two rules tie options to --projection, whichever order they were typed in, as they are
  // tested only after the whole line is parsed.
  if (g.graticule && !g.map.projection) tools::fail("--graticule needs --projection" + g.see_help);
  if (g.map.swap && g.map.projection) tools::fail("--swap does not go with --projection, which places x and y itself" + g.see_help);
  if (g.graticule) g.map.graticule = positive(g, g.graticule, "--graticule", "0.01", "90");
  g.map.kinds = kinds_source(g);
  draw_map(g.map);
  return 0;
}

// The question of --levels TMAX PER or --period TMAX BALL: the program's, with its
// parameters as the option gives them.
CurveQuestion question(const Given& g, const tables::Description& program, const std::string& option,
                       const std::vector<std::string>& v) {
  // Needs one text in v for each entry of q.parameters; the option is declared with
  // parameter_names(program), which ties the number of values to the program's parameters. A bad
  // second value of --levels is reported by that parameter's name followed by "after --levels".
  CurveQuestion q{&program, {}};
  for (std::size_t i = 0; i < q.parameters.size(); ++i)
    q.parameters[i] = number(g, v[i], std::string(program.parameter_names[i]) + " after " + option);
  return q;
}

// The programs by name, for --program.
std::vector<std::pair<std::string, const tables::Description*>> program_choices() {
  std::vector<std::pair<std::string, const tables::Description*>> c;
  // The option stores the chosen description's pointer itself, so later code needs no lookup by
  // name.
  for (const tables::Description* d : tools::programs()) c.emplace_back(d->name, d);
  return c;
}

// Builds its request from scratch, since curves has no request in Given. Exactly one way to choose
// the block and one source of the question are expected, as the one_of groups in subcommands
// declare.
int draw_curves_command(const Given& g) {
  CurveRequest r;
  r.table_file = g.operands[0];
  r.output = g.operands[1];
  if (g.block) {
    const std::optional<int> k = tools::parse_whole<int>(*g.block);
    if (!k || *k < 1) tools::fail("--block takes a block number from 1, not '" + *g.block + "'" + g.see_help);
    // A block chosen by number leaves the position at 0 with its flag false; one chosen by --at
    // has number 0 and the flag true.
    r.block = BlockChoice{*k, false, 0.0f, 0.0f};
  } else {
    // Reads g.at without a test, relying on the required --block or --at group: with no --block,
    // --at must be there.
    r.block = BlockChoice{0, true, number(g, (*g.at)[0], "AF after --at"), number(g, (*g.at)[1], "AL after --at")};
  }
  // Each option fixes its program: --levels asks drevok and --period asks fanlir. With neither,
  // the question stays unset and the control file below supplies it.
  if (g.levels) r.question = question(g, drevok::description(), "--levels", *g.levels);
  if (g.period) r.question = question(g, fanlir::description(), "--period", *g.period);
  // Tested here rather than through kinds_source, because curves has no --tables.
  if (g.program && !g.control) tools::fail("--program tells the program of a --control file" + g.see_help);
  r.control = g.control;
  r.program = g.program;
  r.title = g.title;
  r.figure = figure_style(g);
  draw_curves(r);
  return 0;
}

// Completes the export request; the three parts of the kinds source are copied singly because the
// request keeps them as separate members.
int export_command(Given& g) {
  g.export_.result_file = g.operands[0];
  g.export_.output = g.operands[1];
  // Rebuilt from all the arguments, options and operands alike, not from the parsed values, so it
  // shows what was typed.
  g.export_.command_line = command_text(g.args);
  const KindsSource k = kinds_source(g);
  g.export_.control = k.control;
  g.export_.tables = k.tables;
  g.export_.program = k.program;
  export_result(g.export_);
  return 0;
}

// Completes the serve request and hands over to serve_result; the exit status 0 is returned only
// once that call comes back.
int serve_command(Given& g) {
  ServeRequest& r = g.serve;
  r.result_file = g.operands[0];
  // Called only for its checks on --tables and --program; the result is dropped, as the three
  // values are copied below.
  kinds_source(g);
  r.control = g.control;
  r.tables = g.tables;
  r.program = g.program;
  if (g.port) {
    // 0 is a valid answer here, so the test refuses only negative numbers, those above 65535 and
    // text that is no whole number. Without --port the request's default stands.
    const std::optional<int> p = tools::parse_whole<int>(*g.port);
    if (!p || *p < 0 || *p > 65535)
      tools::fail("--port takes a port number from 0 (any free port) to 65535, not '" + *g.port + "'" + g.see_help);
    r.port = *p;
  }
  if (g.bind) r.bind = *g.bind;
  serve_result(r);
  return 0;
}

// A program's parameters as an option's values: "TMAX PER".
std::vector<std::string> parameter_names(const tables::Description& program) {
  // The number of names is also the number of values --levels or --period takes, which question
  // counts on.
  return {program.parameter_names.begin(), program.parameter_names.end()};
}

// The table of subcommands: what each does, its options and operands, and its action
// on what the command line gave.
tools::CommandLine subcommands(Given& g) {
  // The names, extensions and parameters in the help texts come from the two descriptions, so the
  // help follows a change made there.
  const tables::Description &levels = drevok::description(), &periods = fanlir::description();
  const std::string res = levels.extension, per = periods.extension;
  tools::CommandLine cl(kTool, std::string("Draws what ") + levels.name + " and " + periods.name + " compute, and exports result files for GIS.",
                        "Pictures are PNG, SVG or PDF by the OUTPUT's extension. An existing OUTPUT is replaced only "
                        "when the new one is complete. Errors: one line on standard error, exit status 2.\n\n"
                        "See gst-plot(1).");
  // Has to come after the command line object exists, as that supplies the hint, and before run,
  // as the actions put it into their messages. The actions capture g by reference and the options
  // write into it, so g must outlive the returned object.
  g.see_help = cl.see_help();
  tools::Subcommand& map = cl.add("map",
         "draws a " + res + " or " + per + " result file: each line at x = AL, y = AF (--swap: the other way round), "
         "coloured by B (default for " + res + "), BL, BR, the spread BR - BL, or T (" + per + "); sites on a "
         "regular grid fill their cells. The colour scale is logarithmic for T over a decade or more, else linear "
         "(--scale). In geographic coordinates (the default CRS, EPSG:4326) a degree of longitude is drawn "
         "cos(mean latitude) of a degree of latitude, in projected ones x and y alike (--aspect equal: alike, "
         "fill: stretched over the area). --overlay draws the lines of any vector file GDAL reads (coastlines, "
         "borders) over the sites. --projection draws the map in another CRS (a PROJ definition or EPSG code): "
         "cells become the quadrilaterals their corners project to, and a graticule of meridians and parallels "
         "labelled in degrees replaces the axes, every --graticule STEP degrees or at a round step. With the run's "
         "--control FILE (its table files beside it, or in --tables DIR), or the record of the lines' origins "
         "beside RESULT (its name with .lines for the extension, as gst-batch gather writes it), lower bounds are "
         "marked, the parameters named, and FANLIR's blocks that write no line drawn apart. A pixel that "
         "several sites cover shows their mean (--aggregate min or max: the least or greatest of their values).",
         [&g] { return draw_map_command(g); })
      .choice("--value",
              std::vector<std::pair<std::string, MapValue>>{
                  {"B", MapValue::B}, {"BL", MapValue::BL}, {"BR", MapValue::BR}, {"spread", MapValue::spread}, {"T", MapValue::T}},
              g.map.value)
      .flag("--swap", g.map.swap)
      .option("--title", "TEXT", g.map.title)
      .choice("--style",
              std::vector<std::pair<std::string, MapStyle>>{
                  {"auto", MapStyle::automatic}, {"cells", MapStyle::cells}, {"points", MapStyle::points}},
              g.map.style)
      .choice("--scale",
              std::vector<std::pair<std::string, ScaleChoice>>{
                  {"auto", ScaleChoice::automatic}, {"linear", ScaleChoice::linear}, {"log", ScaleChoice::log}},
              g.map.scale)
      .option("--crs", "CRS", g.map.crs)
      .option("--overlay", "VECTORFILE", g.map.overlay)
      .option("--projection", "CRS", g.map.projection)
      .option("--graticule", "STEP", g.graticule)
      .choice("--aspect",
              std::vector<std::pair<std::string, AspectChoice>>{
                  {"auto", AspectChoice::automatic}, {"equal", AspectChoice::equal}, {"fill", AspectChoice::fill}},
              g.map.aspect)
      .option("--control", "FILE", g.control)
      .option("--tables", "DIR", g.tables)
      .choice("--program", program_choices(), g.program)
      .choice("--aggregate", aggregate_choices(), g.map.aggregate)
      .operands({"RESULT", "OUTPUT"}, g.operands);
  // Adds the figure options shared with curves as well as the map's own, all bound to the same
  // Given.
  add_map_figure_options(map, g);
  tools::Subcommand& curves = cl.add("curves",
         std::string("draws one block of a table file (.GST) with what ") + levels.name + " (--levels, or --control " +
             levels.control_file + ") or " + periods.name + " (--period, or --control " + periods.control_file +
             ") computes.",
         [&g] { return draw_curves_command(g); })
      .option("--block", "N", g.block)
      .option("--at", {"AF", "AL"}, g.at)
      .one_of({"--block", "--at"}, true)
      .option("--levels", parameter_names(levels), g.levels)
      .option("--period", parameter_names(periods), g.period)
      .option("--control", "FILE", g.control)
      .one_of({"--levels", "--period", "--control"}, true)
      .choice("--program", program_choices(), g.program)
      .option("--title", "TEXT", g.title)
      .operands({"TABLE", "OUTPUT"}, g.operands);
  // The result line is a part of the curves figure alone, so its flag is added here and not in the
  // shared set.
  add_figure_options(curves, g).flag("--no-result-line", g.no_result_line);
  // Swap, crs and units go into the export request, apart from map's and serve's own copies, while
  // control, tables and program are shared fields of Given that kinds_source checks.
  cl.add("export",
         "writes a result file as CSV (.csv), GeoJSON points (.geojson), a GeoPackage point layer (.gpkg), or, "
         "when its sites lie on a regular grid, a GeoTIFF (.tif) or CF NetCDF (.nc) raster; --crs names the "
         "coordinates' reference system (default EPSG:4326: AL longitude, AF latitude; AF and AL hold -99.9999 to "
         "999.9999, so a projected one in km, its origin near the sites; not for .csv); --units names the value columns' units in a raster's metadata. "
         "With --control FILE [--tables DIR], or the record of the lines' origins beside RESULT, lower bounds get "
         "status 3 (lower_bound) and the parameters go into the files' notes; --line-parameters adds each line's "
         "parameters as columns (.csv, .geojson, .gpkg).",
         [&g] { return export_command(g); })
      .flag("--swap", g.export_.swap)
      .option("--crs", "CRS", g.export_.crs)
      .option("--units", "UNITS", g.export_.units)
      .option("--control", "FILE", g.control)
      .option("--tables", "DIR", g.tables)
      .choice("--program", program_choices(), g.program)
      .flag("--line-parameters", g.export_.line_parameters)
      .operands({"RESULT", "OUTPUT"}, g.operands);
  // Repeats some of map's choices but binds them to the serve request, so each subcommand starts
  // from its own request's defaults.
  cl.add("serve",
         "serves a result file to a browser on this machine: its map in tiles drawn as map draws it, the line of "
         "the site under the pointer, and with --control the site's block and the program's line for another PER "
         "or BALL. It listens on 127.0.0.1 (--bind: another address), port 8400 (--port, 0: any free one), prints "
         "the address to open, and stops on Ctrl-C or SIGTERM. --tables: the directory of the table files the "
         "control file names (default: its own). --crs and --colorbar-label as for map: the axes, the pointer's "
         "coordinates and the legend follow them. A tile's pixel of several sites shows their mean (--aggregate), "
         "and the pointer tells how many sites its pixel holds and their range.",
         [&g] { return serve_command(g); })
      .option("--tables", "DIR", g.tables)
      .option("--control", "FILE", g.control)
      .choice("--program", program_choices(), g.program)
      .option("--port", "N", g.port)
      .option("--bind", "ADDRESS", g.bind)
      .choice("--value",
              std::vector<std::pair<std::string, MapValue>>{
                  {"B", MapValue::B}, {"BL", MapValue::BL}, {"BR", MapValue::BR}, {"spread", MapValue::spread}, {"T", MapValue::T}},
              g.serve.value)
      .flag("--swap", g.serve.swap)
      .choice("--scale",
              std::vector<std::pair<std::string, ScaleChoice>>{
                  {"auto", ScaleChoice::automatic}, {"linear", ScaleChoice::linear}, {"log", ScaleChoice::log}},
              g.serve.scale)
      .option("--crs", "CRS", g.serve.crs)
      .option("--colorbar-label", "TEXT", g.serve.colour_label)
      .choice("--aggregate", aggregate_choices(), g.serve.aggregate)
      .operands({"RESULT"}, g.operands);
  return cl;
}

}  // namespace

// The Given is only there for the options to bind to; nothing is parsed and no action runs.
std::string usage_text() {
  Given g;
  return subcommands(g).usage();
}

// Each call has its own Given, so nothing carries over from an earlier one. The arguments are
// stored before run because the export action reads them from there.
int run_command_line(const std::vector<std::string>& args) {
  Given g;
  g.args = args;
  return subcommands(g).run(args);
}

}  // namespace plot
