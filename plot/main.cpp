/*
 * Passes the arguments after the program's name to the command line, inside the wrapper that
 * reports failures.
 */
#include <string>
#include <vector>

#include "io/platform.h"
#include "plot/command_line.h"
#include "tools/failure.h"

int main(int argc, char** argv) {
  io::prepare_process();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::run_reporting_failures("gst-plot", [&] { return plot::run_command_line(args); });
}
