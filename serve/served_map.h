#pragma once
// The map a server shows: the result file's sites read once, and pictures of any part
// of it drawn on demand by the map code of `gst-plot map`: tiles for the page, the
// legend, and the current view as a whole map picture.
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "plot/drawing_surface.h"
#include "plot/map_plot.h"
#include "plot/map_sites.h"
#include "plot/pixel_aggregate.h"
#include "serve/result_text.h"
#include "plot/serve_request.h"
#include "serve/site_index.h"

namespace plot::serve {

inline constexpr int kTileSize = 256;

// Where the map lies at zoom 0: the picture's point of (x, y) is ((x - x0) sx, (y1 - y) sy),
// and zoom z multiplies it by 2^z. The whole map fits one tile at zoom 0.
struct World {
  double x0, y1, sx, sy;
  Rect extent;  // the map's data ranges
};

class ServedMap {
 public:
  explicit ServedMap(const ServeRequest& request);

  const MapData& data() const noexcept { return d_; }
  const World& world() const noexcept { return world_; }
  int max_zoom() const noexcept { return max_zoom_; }
  const std::string& title() const noexcept { return title_; }
  bool swap() const noexcept { return swap_; }
  // The AL/AF coordinates' reference system, resolved, and the axes' texts in it.
  const Crs& crs() const noexcept { return crs_; }
  AxisText axis_text() const;

  // Tile (tx, ty) of zoom z as PNG; z in [0, max_zoom], tx and ty in [0, 2^z).
  std::string tile(int z, int tx, int ty) const;
  // The picture `gst-plot map` draws of the map with the rectangle as its data ranges
  // (its area shrunk to the map's aspect, as the map's is).
  std::string view(Format format, const Rect& r) const;
  // The legend of the map picture, as PNG.
  std::string legend() const;
  // How many sites repeat the position of an earlier one (counted at start, beside the
  // rest of it).
  std::size_t repeated() const { return repeated_.get(); }

  // The site drawn at (x, y) at zoom z, or -1. On a grid, the site of the cell (x, y)
  // lies in: a point on the boundary of two cells lies in the one of the larger x (or
  // y), a point on the grid's outer edge in the edge cell; beyond the edges, or in a cell
  // without a site, there is none.
  long site_at(double x, double y, int z) const;
  // The sites of the pixel of zoom z's tiles that (x, y) lies in, as the tile draws it:
  // the scattered sites whose dots cover it, or on a grid the cells it shows.
  PixelSites pixel_at(double x, double y, int z) const;
  // A site's line number in the result file, and the site of a line (-1: none).
  long line_of(std::size_t site) const { return lines_[site]; }
  long site_of_line(long line) const;
  // The line's text as the file holds it.
  std::string line_text(long line) const { return text_.line(line); }

 private:
  // Draws the sites that show in the area (found through the index unless `every_site`:
  // all of them, those outside the area clipped away); the area's ranges are of the same
  // aspect as the world's.
  SitesDrawn draw_area_sites(cairo_t* cr, const PlotArea& a, bool every_site = false) const;

  // Tile (tx, ty) of zoom z drawn; zoom 0 without the index, which may not be built yet.
  std::string draw_tile(int z, int tx, int ty) const;

  // In the order they are made: the whole-map tile is drawn (on a thread of its own)
  // from the members before it, while the file's lines and the index are made.
  std::vector<std::uint32_t> lines_;  // filled as d_ is read, so before it
  MapRequest figure_;  // what the map's pictures show: the file, value, CRS, swap, colour bar label
  Crs crs_;
  MapData d_;
  ColourScale scale_;
  double x_per_y_ = 1;
  MapLayout layout_;  // the map picture's, for its grid, colour bar and area
  World world_{};
  double spacing0_ = 0;  // the sites' typical spacing at zoom 0, in pixels
  int max_zoom_ = 0;
  std::shared_future<std::string> whole_tile_;  // zoom 0, which every page asks for first
  std::shared_future<std::size_t> repeated_;
  ResultText text_;
  SiteIndex index_;
  std::string title_;
  bool swap_ = false;
};

}  // namespace plot::serve
