#pragma once
// A projected map's graticule: meridians and parallels at a round step of degrees, as
// lines of the projection, labelled in degrees where they meet the frame.
#include <cairo.h>

#include <string>
#include <vector>

#include "plot/axes.h"
#include "plot/geodata.h"

namespace plot {

struct GraticuleLine {
  double degrees;  // the meridian's longitude or the parallel's latitude
  bool meridian;
  std::vector<Polyline> parts;  // in the projection; split where a point has no place in it
};

// The meridians and parallels every `step` degrees (0: a round step, about five over the
// longitudes shown) over what the area shows of the projection `to` (a CRS as --crs
// takes it).
std::vector<GraticuleLine> graticule(const std::string& to, const PlotArea& a, double step);

// The degrees of each line where it meets the frame: meridians below it, parallels left
// of it; a label that would touch its neighbour is left out.
void draw_graticule_labels(cairo_t* cr, const PlotArea& a, const std::vector<GraticuleLine>& lines, double font);

}  // namespace plot
