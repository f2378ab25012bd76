#include <string>
#include <vector>

#include "io/platform.h"
#include "plot/command_line.h"
#include "tools/command_line.h"
#include "tools/failure.h"

int main(int argc, char** argv) {
  io::prepare_process();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::run_reporting_failures("gst-plot", [&] {
    const plot::Command command = plot::parse_command_line(args);
    if (std::holds_alternative<plot::ShowHelp>(command)) return tools::answer(tools::Request::help, "gst-plot", plot::usage_text());
    if (std::holds_alternative<plot::ShowVersion>(command)) return tools::answer(tools::Request::version, "gst-plot", "");
    if (const auto* m = std::get_if<plot::MapRequest>(&command)) plot::draw_map(*m);
    if (const auto* c = std::get_if<plot::CurveRequest>(&command)) plot::draw_curves(*c);
    if (const auto* e = std::get_if<plot::ExportRequest>(&command)) plot::export_result(*e);
    if (const auto* s = std::get_if<plot::ServeRequest>(&command)) plot::serve_result(*s);
    return 0;
  });
}
