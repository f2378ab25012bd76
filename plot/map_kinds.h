#pragma once
// What a map shows of its values' kinds where the tables tell them: a mark over every
// site whose drawn value is a lower bound (a white triangle outlined in black, which
// shows over every colour of the scale), and the sites of the blocks that write no line
// in a colour of their own.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plot/colour_map.h"
#include "plot/line_kinds.h"
#include "plot/map_data.h"
#include "plot/map_plot.h"

namespace plot {

inline constexpr Rgb kNotWrittenColour{0.96, 0.62, 0.82};  // a block that writes no line

// The result column (0: AF) of the value drawn; for the spread, BL's (BR's is the next).
std::size_t drawn_column(MapValue v);

// Sets the map's lower bounds, unwritten sites and parameters from the kinds;
// `line_numbers`: each site's line, in site order. `swap` as the sites were read.
void apply_line_kinds(MapData& d, const LineKinds& k, const std::vector<std::uint32_t>& line_numbers, bool swap);

// The unwritten sites of `from` projected into `to`'s data (from the CRS `crs` to
// `projection`), those without a place left out.
void project_unwritten(const MapData& from, MapData& to, const std::string& crs, const std::string& projection);

// Draws the unwritten sites (cells of the layout's grid, or dots) and then the marks of
// the lower bounds over the sites, clipped to the plot area.
void draw_kind_marks(cairo_t* cr, const MapData& d, const MapLayout& m);

// The mark of a lower bound, centred at (x, y), `size` points across.
void draw_lower_bound_mark(cairo_t* cr, double x, double y, double size);

}  // namespace plot
