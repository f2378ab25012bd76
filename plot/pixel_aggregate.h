#pragma once
// A pixel of several sites shows an aggregate of their values, taken before it is
// coloured: the mean unless asked for the least or the greatest. Sites without a value
// on the colour scale (the marker, asterisks) are counted apart: a pixel with a value
// shows the aggregate of its values, a pixel of such sites alone the colour of
// asterisks if it holds one, else the marker's.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plot/map_data.h"

namespace plot {

enum class Aggregate { mean, min, max };

// "mean", "min" or "max", as the command line names it.
const char* aggregate_name(Aggregate a);
// The legend's note of a picture with pixels of several sites.
std::string aggregate_note(Aggregate a);

// What a pixel shows: the class of its colour and, for a value, the aggregate.
struct PixelShown {
  SiteClass cls;
  float v;
};

// The sites of one pixel.
struct PixelSites {
  std::uint32_t sites = 0, values = 0;
  bool stars = false;
  double sum = 0;
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();

  void add(SiteClass c, float v);
  // What the pixel shows; sites > 0.
  PixelShown shown(Aggregate a) const;
};

// The sites of every pixel of a w x h raster, pixel p = row * w + column, kept in what
// the aggregate needs (a million pixels of means take 17 MB).
class PixelAccumulator {
 public:
  PixelAccumulator(Aggregate a, int w, int h);
  void add(std::size_t p, SiteClass c, float v);
  std::uint32_t sites(std::size_t p) const { return sites_[p]; }
  // What pixel p shows; sites(p) > 0.
  PixelShown shown(std::size_t p) const;

 private:
  Aggregate a_;
  std::vector<std::uint32_t> sites_, values_;
  std::vector<std::uint8_t> stars_;
  std::vector<double> sum_;   // of the mean
  std::vector<float> pick_;   // of the least or greatest
};

}  // namespace plot
