#pragma once
// gst-plot's command line: a subcommand (map, curves, export, serve), its operands and options,
// by the tool kit's convention.
#include <string>
#include <variant>
#include <vector>

#include "plot/curve_plot.h"
#include "plot/export.h"
#include "plot/map_plot.h"
#include "plot/serve/serve_request.h"

namespace plot {

struct ShowHelp {};
struct ShowVersion {};

using Command = std::variant<ShowHelp, ShowVersion, MapRequest, CurveRequest, ExportRequest, ServeRequest>;

// The command the arguments (without the program name) ask for; a wrong one fails with
// what was expected.
Command parse_command_line(const std::vector<std::string>& args);

// The usage text of --help.
std::string usage_text();

}  // namespace plot
