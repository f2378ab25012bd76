#pragma once
// gst-plot serve: a local web server to explore a result file in a browser, its map
// drawn as tiles by the map code, each site's line and, with a control file, its block.
#include <optional>
#include <string>

#include "plot/map_plot.h"

namespace plot {

struct ServeRequest {
  std::string result_file;
  std::optional<std::string> control;  // the run's control file: the sites' blocks and their question
  std::optional<std::string> tables;   // where the table files it names are; default: beside it
  const tables::Description* program = nullptr;  // the control file's; null: told by its name
  int port = 8400;                     // 0: any free port
  std::string bind = "127.0.0.1";
  std::optional<MapValue> value;
  bool swap = false;
  ScaleChoice scale = ScaleChoice::automatic;
  std::optional<std::string> crs;           // of AL/AF, for the axes and the aspect; default EPSG:4326
  std::optional<std::string> colour_label;  // the colour bar's; default: the column and its meaning
  Aggregate aggregate = Aggregate::mean;  // what a pixel of several sites shows
};

// Serves until stopped by SIGINT or SIGTERM; fails when the result file cannot be read or
// the address cannot be listened on, and in a gst-plot built without the server. Defined
// by the server's room (serve/), which gst-plot is linked with.
void serve_result(const ServeRequest& request);

}  // namespace plot
