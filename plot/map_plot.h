#pragma once
// The map of a result file: every site at its position, coloured by the chosen column on
// the viridis scale, with a colour bar, the sites without a value named apart, axes and
// a title.
#include <cairo.h>

#include <cstddef>
#include <optional>
#include <string>

#include "plot/axes.h"
#include "plot/colour_map.h"
#include "plot/figure_style.h"
#include "plot/geodata.h"
#include "plot/line_kinds.h"
#include "plot/map_data.h"
#include "plot/pixel_aggregate.h"
#include "results/site_grid.h"

namespace plot {

struct SitesDrawn;  // plot/map_sites.h

// The grid of a result file's sites, as the result files' room finds it.
using results::GridAxis;
using results::regular_grid;
using results::SiteGrid;

enum class MapStyle { automatic, cells, points };
enum class ScaleChoice { automatic, linear, log };
// How a unit of x compares with a unit of y on the picture: automatic draws a degree of
// longitude cos(mean latitude) times a degree of latitude in a geographic CRS, and
// units of one length in a projected one; equal always alike; fill stretches the sites
// over the whole plot area.
enum class AspectChoice { automatic, equal, fill };

struct MapRequest {
  std::string result_file;
  std::string output;
  std::optional<MapValue> value;  // default: B (levels) or T (periods)
  bool swap = false;              // x = AF, y = AL
  std::optional<std::string> title;
  MapStyle style = MapStyle::automatic;
  ScaleChoice scale = ScaleChoice::automatic;  // default: logarithmic for T over a decade or more
  std::optional<std::string> crs;              // of AL/AF; default EPSG:4326
  std::optional<std::string> overlay;          // a vector file drawn as lines over the sites
  std::optional<std::string> projection;       // the CRS the map is drawn in; default: AL/AF's own
  double graticule = 0;                        // degrees between a projected map's meridians; 0: a round step
  AspectChoice aspect = AspectChoice::automatic;
  FigureStyle figure;                          // size, dpi, font, axis labels, parts shown
  ColourMapName cmap = ColourMapName::viridis;
  std::optional<std::string> colour_label;     // default: the column and its meaning
  bool colour_label_above = false;             // the label above the bar, not along it
  bool scale_note = true;                      // "linear scale, range ..." under the bar
  Rgb overlay_colour{0.1, 0.1, 0.1};
  double overlay_width = 1.0;                  // points
  std::optional<std::string> overlay_label;    // the overlay's legend entry
  KindsSource kinds;                           // the run's control file and tables, if given
  Aggregate aggregate = Aggregate::mean;       // what a pixel of several sites shows
};

// The colour bar's label by default: "B, return level" and the like.
std::string default_colour_label(MapValue v);

// The colour scale: 256 equal steps of the value, or of its logarithm, from lo to hi;
// a pixel of several sites takes the colour of their aggregate.
struct ColourScale {
  double lo = 0, hi = 0;
  bool log = false;
  ColourMapName cmap = ColourMapName::viridis;
  Aggregate aggregate = Aggregate::mean;

  // Where a value lies from lo (0) to hi (1), clamped; 0.5 when lo and hi are one value.
  double position(double v) const;
  // The step (0 to 255) a value falls in.
  int bucket(float v) const;
};

// The scale of the map's values under the choice; a logarithmic one needs values above 0.
// A diverging colour map centres a linear scale of signed values on 0.
ColourScale colour_scale(const MapData& d, ScaleChoice choice, const std::string& path,
                         ColourMapName cmap = ColourMapName::viridis);
// The same of values from vmin to vmax (`values`: there is at least one) of the column.
ColourScale colour_scale(MapValue value, bool values, float vmin, float vmax, ScaleChoice choice,
                         const std::string& path, ColourMapName cmap = ColourMapName::viridis);

struct Box {
  double x, y, w, h;
};

// Where a map draws: the plot area, the grid when the sites fill cells, the colour bar,
// and the radius of a site's dot when they are drawn as points.
struct MapLayout {
  PlotArea area;
  std::optional<SiteGrid> grid;
  Box bar;
  double radius = 0;
};
// `x_per_y`: how long a unit of x is against a unit of y on the picture; 0 to fill the
// area. The area shrinks, centred, to keep it.
// `figure`: the page and font (its defaults: 960 x 720 points, 12-point text).
MapLayout map_layout(const MapData& d, MapStyle style, double x_per_y = 0, const FigureStyle& figure = {});
// The same without the dots' radius (0), which takes a search for each sampled site's
// nearest: for a caller that sizes dots for scales of its own.
MapLayout map_layout_without_dots(const MapData& d, MapStyle style, double x_per_y = 0, const FigureStyle& figure = {});

// The layout of a map showing the ranges, as map_layout_without_dots lays out its sites'
// (no grid).
MapLayout map_layout_of(Range xr, Range yr, double x_per_y = 0, const FigureStyle& figure = {});

// The page of a map of that figure style, in points.
double map_width(const FigureStyle& f);
double map_height(const FigureStyle& f);

// The x_per_y of a map of these sites under the choice and CRS.
double aspect_ratio(const MapData& d, AspectChoice choice, bool geographic);

// The size of a map picture.
inline constexpr int kMapWidth = 960, kMapHeight = 720;

// A dot's radius for sites that lie `spacing` units of the picture apart (the typical
// distance to the nearest other site).
double dot_radius(double spacing);

// The figure of the request with room above its area for the title's lines, as the map
// lays itself out (for map_layout_of).
FigureStyle titled_figure(const MapRequest& q, const MapData& d);

// The axes' labels and tick texts of a map of the request in the CRS: longitude and
// latitude in degrees east and north, or easting and northing in the CRS's unit.
AxisText map_axis_text(const MapRequest& q, const Crs& crs);

// The picture around the sites as `draw_map` draws it for the request in its CRS
// (`crs`: the request's, resolved): axes labelled in degrees or the CRS's unit, title,
// subtitle, colour bar with the request's label, and the legend, which counts the
// `drawn` sites repeated and names the scale's aggregate where pixels showed several.
void draw_map_frame(cairo_t* cr, const MapData& d, const MapLayout& m, const ColourScale& scale, const MapRequest& q,
                    const Crs& crs, const SitesDrawn& drawn);
// The colour bar with its ticks, label and value range, then the legend of the map's
// sites without a value, of the `repeated` ones and of the aggregate that tiles of low
// zoom show, for a picture kMapWidth wide.
void draw_legend(cairo_t* cr, const MapData& d, const Box& bar, const ColourScale& s, const MapRequest& q,
                 std::size_t repeated);

// Reads the result file and writes the map; PNG, SVG or PDF by the output's extension.
void draw_map(const MapRequest& request);

}  // namespace plot
