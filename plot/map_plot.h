#pragma once
// The map of a result file: every site at its position, coloured by the chosen column on
// the viridis scale, with a colour bar, the sites without a value named apart, axes and
// a title.
#include <optional>
#include <string>

#include "plot/axes.h"
#include "plot/map_data.h"
#include "plot/site_grid.h"

namespace plot {

enum class MapStyle { automatic, cells, points };

struct MapRequest {
  std::string result_file;
  std::string output;
  std::optional<MapValue> value;  // default: B (.RES) or T (.PER)
  bool swap = false;              // x = AF, y = AL
  std::optional<std::string> title;
  MapStyle style = MapStyle::automatic;
};

// Where a map draws: the plot area, and the grid when the sites fill cells.
struct MapLayout {
  PlotArea area;
  std::optional<SiteGrid> grid;
};
MapLayout map_layout(const MapData& d, MapStyle style);

// Reads the result file and writes the map; PNG, SVG or PDF by the output's extension.
void draw_map(const MapRequest& request);

// The colour-scale bucket (0 to 255) of a value: 256 equal steps over [vmin, vmax].
int colour_bucket(float v, float vmin, float vmax);

}  // namespace plot
