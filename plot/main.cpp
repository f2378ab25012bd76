#include <new>
#include <string>
#include <vector>

#include "io/platform.h"
#include "plot/command_line.h"
#include "plot/failure.h"

namespace {

// Runs the command; the exit status: 0, or 2 after a failure reported on one line.
int run(const std::vector<std::string>& args) {
  try {
    plot::Command command = plot::parse_command_line(args);
    if (std::holds_alternative<plot::ShowHelp>(command)) return io::platform().write_stdout(plot::usage_text()) < 0 ? 2 : 0;
    if (std::holds_alternative<plot::ShowVersion>(command))
      return io::platform().write_stdout("gst-plot (gstcalc) " GST_VERSION "\n") < 0 ? 2 : 0;
    if (auto* m = std::get_if<plot::MapRequest>(&command)) plot::draw_map(*m);
    if (auto* c = std::get_if<plot::CurveRequest>(&command)) plot::draw_curves(*c);
    if (auto* e = std::get_if<plot::ExportRequest>(&command)) plot::export_result(*e);
    return 0;
  } catch (const plot::Failure& f) {
    io::platform().write_stderr(plot::failure_text(f));
    return 2;
  } catch (const std::bad_alloc&) {
    io::platform().write_stderr(plot::failure_text({"", 0, "not enough memory"}));
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  io::prepare_process();
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
